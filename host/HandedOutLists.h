// Linked lists the host hands to the plug-in: each is freed once, by the one
// that made it; a pointer the host never gave out is ignored.
#pragma once

#include <cstddef>
#include <mutex>
#include <set>

namespace flyhost {

template <typename Node>
class HandedOutLists {
 public:
  void Add(Node* head) {
    if (!head) return;
    std::lock_guard lock(mutex_);
    lists_.insert(head);
  }

  // Deletes the whole list when it was handed out and not yet given back.
  void Free(Node* head) {
    {
      std::lock_guard lock(mutex_);
      if (!head || !lists_.erase(head)) return;
    }
    while (head) {
      Node* next = head->next;
      delete head;
      head = next;
    }
  }

  size_t Count() const {
    std::lock_guard lock(mutex_);
    return lists_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::set<Node*> lists_;
};

}  // namespace flyhost
