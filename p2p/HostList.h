// The sessions a search found: each entry keeps its own copy of the
// session's description and of the answering host's address.
#pragma once

#include <string>

#include "dplay/DPlay8.h"

struct CDPHostEntry {
  DPN_APPLICATION_DESC desc{};  // points into the texts and blocks below
  std::u16string sessionName, password;
  std::string reservedData, applicationReservedData;
  IDirectPlay8Address* address = nullptr;
  CDPHostEntry* next = nullptr;
};

class CDPHostList {
 public:
  CDPHostList() = default;
  ~CDPHostList() { Empty(); }
  CDPHostList(const CDPHostList&) = delete;
  CDPHostList& operator=(const CDPHostList&) = delete;

  // A new entry from a search answer (the address is duplicated), not yet listed.
  static CDPHostEntry* MakeEntry(const DPN_APPLICATION_DESC& desc, IDirectPlay8Address* sender);
  static void FreeEntry(CDPHostEntry* entry);
  // Appends at the tail; false (nothing kept) when the instance is listed.
  bool Append(CDPHostEntry* entry);
  // The first entry whose session name is exactly name, or null.
  CDPHostEntry* Find(const std::u16string& name);
  void Empty();
  bool IsEmpty() const { return head == nullptr; }

  CDPHostEntry* head = nullptr;
};
