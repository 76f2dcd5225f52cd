#include "traffic/PilotList.h"

#include <cstring>
#include <string>
#include <vector>

#include "plugin/History.h"
#include "plugin/HostApi.h"

CPilotList g_pilotList;

namespace {
constexpr uint32_t kMain = FourCC("cvMN");
constexpr uint32_t kPilotPopup = FourCC("spMg");
}  // namespace

// ------------------------------------------------------------------ CPilot

CPilot::CPilot(const char* text, int32_t start) : countdown(start) {
  if (text) {
    std::strncpy(callsign, text, kCallsignSize - 1);
    callsign[kCallsignSize - 1] = 0;
  }
}

void CPilot::SetAircraft(HostObject* created) {
  object = created;
  ref = created ? created->ref : ObjectRef{};
}

void CPilot::DestroyAircraft() {
  if (!object) return;
  HostDestroyObject(object);
  object = nullptr;
}

void CPilot::ApplyPeerState(const DPPositionMsg& message) {
  if (!object) return;
  HostSetObjectOrientation(&ref, &message.orientation);
  HostSetObjectMotion(&ref, &message.motion);
  HostSetObjectPosition(&ref, &message.position);
}

bool CPilot::CountDown() {
  if (--countdown >= 0) return false;
  countdown = 0;
  return true;
}

// -------------------------------------------------------------- CPilotList

CPilotList::~CPilotList() {
  for (int32_t i = 0; i < count_; ++i) delete pilots_[i];
  count_ = 0;
}

CPilot* CPilotList::Find(const char* callsign) {
  if (!callsign) return nullptr;
  platform::Lock lock(lock_);
  for (int32_t i = count_; i-- > 0;)
    if (std::strcmp(pilots_[i]->callsign, callsign) == 0) return pilots_[i];
  return nullptr;
}

CPilot* CPilotList::Add(CPilot* pilot) {
  if (!pilot) return nullptr;
  CPilot* listed = nullptr;
  {
    platform::Lock lock(lock_);
    for (int32_t i = 0; i < count_; ++i) {
      if (std::strcmp(pilots_[i]->callsign, pilot->callsign) != 0) continue;
      pilots_[i]->position = pilot->position;
      pilots_[i]->orientation = pilot->orientation;
      listed = pilots_[i];
      break;
    }
    if (!listed && count_ < kCapacity) {
      pilots_[count_++] = pilot;
      RefreshPilotPopup();
      return pilot;
    }
  }
  // Not taken: its aircraft would otherwise stay in the world unowned.
  pilot->DestroyAircraft();
  delete pilot;
  return listed;
}

void CPilotList::RemoveAt(int32_t index) {
  for (int32_t i = index; i + 1 < count_; ++i) pilots_[i] = pilots_[i + 1];
  pilots_[--count_] = nullptr;
}

void CPilotList::Remove(CPilot* pilot) {
  if (!pilot) return;
  platform::Lock lock(lock_);
  for (int32_t i = count_; i-- > 0;) {
    if (pilots_[i] != pilot) continue;
    if (!pilot->IsPeer()) {
      RemoveAt(i);
      pilot->DestroyAircraft();
      delete pilot;
    }
    break;
  }
  RefreshPilotPopup();
}

void CPilotList::Clear(bool all) {
  platform::Lock lock(lock_);
  for (int32_t i = count_; i-- > 0;) {
    CPilot* pilot = pilots_[i];
    if (!all && pilot->IsPeer()) continue;
    RemoveAt(i);
    pilot->DestroyAircraft();
    delete pilot;
  }
  RefreshPilotPopup();
}

void CPilotList::TickCountdowns() {
  std::vector<CPilot*> silent;
  {
    platform::Lock lock(lock_);
    for (int32_t i = count_; i-- > 0;)
      if (pilots_[i]->CountDown() && !pilots_[i]->IsPeer()) silent.push_back(pilots_[i]);
  }
  // The history line goes out without the list lock held.
  for (CPilot* pilot : silent) {
    bool detached = false;
    {
      platform::Lock lock(lock_);
      for (int32_t i = count_; i-- > 0;)
        if (pilots_[i] == pilot && !pilot->IsPeer()) {
          RemoveAt(i);
          detached = true;
          break;
        }
    }
    if (!detached) continue;  // removed or taken over by a peer meanwhile
    ShowMessage(("Removing acft: " + std::string(pilot->callsign) + " (not responding)").c_str());
    pilot->DestroyAircraft();
    delete pilot;
  }
  RefreshPilotPopup();
}

void CPilotList::RefreshPilotPopup() {
  platform::Lock lock(lock_);
  HostPopupClear(kMain, kPilotPopup);
  HostPopupAddItem(kMain, kPilotPopup, 0, "------");
  for (int32_t i = 0; i < count_; ++i)
    HostPopupAddItem(kMain, kPilotPopup, uint32_t(i + 1), pilots_[i]->callsign);
}

int32_t CPilotList::Count() {
  platform::Lock lock(lock_);
  return count_;
}

CPilot* CPilotList::At(int32_t index) {
  platform::Lock lock(lock_);
  return index >= 0 && index < count_ ? pilots_[index] : nullptr;
}
