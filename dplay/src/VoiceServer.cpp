// The voice server: admits the clients of the session through its
// handler's answer to DVMSGID_CREATEVOICEPLAYER and tells of those that go.
#include <memory>
#include <mutex>
#include <set>

#include "Classes.h"
#include "dplay/Com.h"
#include "dplay/DVoice.h"
#include "Internal.h"
#include "LittleEndian.h"
#include "Notifier.h"
#include "VoiceWire.h"

namespace dplay {

namespace {

struct ServerCore : VoiceSink, std::enable_shared_from_this<ServerCore> {
  ~ServerCore() override {
    if (carriage) carriage->Release();
  }

  void OnVoice(DPNID from, const uint8_t* data, size_t size) override {
    if (size != 1 || (data[0] != voicewire::kJoin && data[0] != voicewire::kLeave)) {
      dropped++;
      return;
    }
    std::lock_guard lock(mutex);
    if (!running) return;
    auto self = shared_from_this();
    if (data[0] == voicewire::kJoin) {
      if (members.count(from)) {
        Answer(from, S_OK);  // asked again: already in
        return;
      }
      notifier.Post([self, from] {
        DVMSG_CREATEVOICEPLAYER m{sizeof m, from, 0, nullptr};
        HRESULT hr = self->handler(self->context, DVMSGID_CREATEVOICEPLAYER, &m);
        std::lock_guard held(self->mutex);
        if (SUCCEEDED(hr)) self->members.insert(from);
        self->Answer(from, hr);
      });
    } else if (members.erase(from)) {
      Deleted(from);
    }
  }

  void OnPlayerGone(DPNID player) override {
    std::lock_guard lock(mutex);
    if (members.erase(player)) Deleted(player);
  }
  void OnHostChanged(DPNID) override {}

  void Answer(DPNID to, HRESULT hr) {
    uint8_t record[5] = {voicewire::kJoinResult};
    StoreU32(record + 1, static_cast<uint32_t>(hr));
    carriage->SendVoice(to, kVoiceClient, record, sizeof record, true);
  }
  void Deleted(DPNID player) {
    auto self = shared_from_this();
    notifier.Post([self, player] {
      DVMSG_DELETEVOICEPLAYER m{sizeof m, player, nullptr};
      self->handler(self->context, DVMSGID_DELETEVOICEPLAYER, &m);
    });
  }

  std::mutex mutex;
  PDVMESSAGEHANDLER handler = nullptr;
  PVOID context = nullptr;
  IVoiceCarriage* carriage = nullptr;
  bool running = false;
  std::set<DPNID> members;
  Notifier notifier;
  std::atomic<uint64_t> dropped{0};
};

class VoiceServer : public ComObject<IDirectPlayVoiceServer> {
 public:
  VoiceServer() : ComObject(IID_IDirectPlayVoiceServer), core_(std::make_shared<ServerCore>()) {}
  ~VoiceServer() override { StopSession(0); }

  HRESULT Initialize(IUnknown* transport, PDVMESSAGEHANDLER handler, PVOID context, DWORD*,
                     DWORD) override {
    if (!transport || !handler) return DVERR_INVALIDPARAM;
    std::lock_guard lock(core_->mutex);
    if (core_->carriage) return DVERR_ALREADYINITIALIZED;
    void* c = nullptr;
    if (FAILED(transport->QueryInterface(IID_IVoiceCarriage, &c))) return DVERR_INVALIDOBJECT;
    core_->carriage = static_cast<IVoiceCarriage*>(c);
    core_->handler = handler;
    core_->context = context;
    return DV_OK;
  }

  HRESULT StartSession(DVSESSIONDESC* desc, DWORD) override {
    if (!desc) return DVERR_INVALIDPOINTER;
    if (desc->dwSessionType != DVSESSIONTYPE_PEER) return DVERR_INVALIDPARAM;
    IVoiceCarriage* carriage;
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->carriage) return DVERR_NOTINITIALIZED;
      if (core_->running) return DVERR_HOSTING;
      carriage = core_->carriage;
    }
    if (carriage->LocalPlayer() == 0) return DVERR_TRANSPORTNOSESSION;
    {
      std::lock_guard lock(core_->mutex);
      core_->running = true;
    }
    carriage->AttachVoice(kVoiceServer, core_.get());
    return DV_OK;
  }

  HRESULT StopSession(DWORD) override {
    IVoiceCarriage* carriage;
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->running) return DVERR_NOTINITIALIZED;
      core_->running = false;
      core_->members.clear();
      carriage = core_->carriage;
    }
    carriage->DetachVoice(kVoiceServer, core_.get());  // outside our lock
    core_->notifier.Stop();
    return DV_OK;
  }

 private:
  std::shared_ptr<ServerCore> core_;
};

}  // namespace

IUnknown* CreateVoiceServerObject() {
  return static_cast<IDirectPlayVoiceServer*>(new VoiceServer);
}

}  // namespace dplay
