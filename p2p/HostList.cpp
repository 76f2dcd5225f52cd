/*
 * Turns each search answer into an entry that stands on its own and links the entries in the order
 * they came. An entry from MakeEntry belongs to the caller until Append links or frees it; from
 * then on the list owns what it kept. No lock is taken here, so callers sharing a list between
 * threads must hold one.
 */
#include "p2p/HostList.h"

#include "dplay/WideText.h"

CDPHostEntry* CDPHostList::MakeEntry(const DPN_APPLICATION_DESC& desc,
                                     IDirectPlay8Address* sender) {
  auto* entry = new CDPHostEntry;
  entry->desc = desc;
  entry->sessionName = dplay::WideFrom(desc.pwszSessionName, 255);
  entry->password = dplay::WideFrom(desc.pwszPassword, 255);
  if (desc.pvReservedData && desc.dwReservedDataSize)
    entry->reservedData.assign(static_cast<const char*>(desc.pvReservedData),
                               desc.dwReservedDataSize);
  if (desc.pvApplicationReservedData && desc.dwApplicationReservedDataSize)
    entry->applicationReservedData.assign(static_cast<const char*>(desc.pvApplicationReservedData),
                                          desc.dwApplicationReservedDataSize);
  // The copied description still points to the caller's texts and blocks, so its pointers are
  // moved to the entry's own copies. The strings must not be changed afterwards, or these pointers
  // could dangle. An absent text stays null and does not become empty.
  entry->desc.pwszSessionName = desc.pwszSessionName ? entry->sessionName.data() : nullptr;
  entry->desc.pwszPassword = desc.pwszPassword ? entry->password.data() : nullptr;
  entry->desc.pvReservedData = entry->reservedData.empty() ? nullptr : entry->reservedData.data();
  entry->desc.pvApplicationReservedData =
      entry->applicationReservedData.empty() ? nullptr : entry->applicationReservedData.data();
  if (sender) sender->Duplicate(&entry->address);
  return entry;
}

void CDPHostList::FreeEntry(CDPHostEntry* entry) {
  if (!entry) return;
  if (entry->address) entry->address->Release();
  delete entry;
}

bool CDPHostList::Append(CDPHostEntry* entry) {
  CDPHostEntry** tail = &head;
  for (; *tail; tail = &(*tail)->next) {
    // A running search gets repeated answers from the same session. The later one is freed here,
    // so the caller must not use entry after false.
    if ((*tail)->desc.guidInstance == entry->desc.guidInstance) {
      FreeEntry(entry);
      return false;
    }
  }
  *tail = entry;
  return true;
}

CDPHostEntry* CDPHostList::Find(const std::u16string& name) {
  for (CDPHostEntry* e = head; e; e = e->next)
    if (e->sessionName == name) return e;
  return nullptr;
}

void CDPHostList::Empty() {
  while (head) {
    // Read before the entry is freed, since the link is part of it.
    CDPHostEntry* next = head->next;
    FreeEntry(head);
    head = next;
  }
}
