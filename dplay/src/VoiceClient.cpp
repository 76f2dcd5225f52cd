// The voice client: joins the voice server on the session host, then runs
// the audio device every 20 ms: the microphone frame is measured for voice
// activation, sent as Opus to the transmit targets while recording, and the
// frames of the talkers are mixed into the speaker.
#include <opus/opus.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Classes.h"
#include "dplay/Com.h"
#include "dplay/DVoice.h"
#include "Internal.h"
#include "LittleEndian.h"
#include "dplay/Machine.h"
#include "Notifier.h"
#include "VoiceWire.h"
#include "Wav.h"

namespace dplay {

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kActivationLevel = 0.02;  // RMS of full scale, about -34 dBFS
constexpr int kHangoverFrames = 15;        // 300 ms of quiet before RECORDSTOP
constexpr size_t kMaxTalkerFrames = 25;    // 500 ms waiting per talker
constexpr auto kJoinWait = std::chrono::seconds(3);

struct Talker {
  OpusDecoder* decoder = nullptr;
  std::deque<std::vector<int16_t>> frames;
};

struct ClientCore : VoiceSink, std::enable_shared_from_this<ClientCore> {
  ~ClientCore() override {
    for (auto& [id, t] : talkers) opus_decoder_destroy(t.decoder);
    if (encoder) opus_encoder_destroy(encoder);
    if (hosted) hosted->Release();
    if (carriage) carriage->Release();
  }

  void Post(DWORD type, std::function<void(void*)> fill) {
    auto self = shared_from_this();
    notifier.Post([self, type, fill] {
      union {
        DVMSG_CONNECTRESULT connect;
        DVMSG_RECORDSTART record;
        DVMSG_HOSTMIGRATED migrated;
        DVMSG_DEVICEREFUSED refused;
      } m{};
      fill(&m);
      self->handler(self->context, type, &m);
    });
  }

  // ------------------------------------------------ from the transport
  void OnVoice(DPNID from, const uint8_t* data, size_t size) override {
    std::lock_guard lock(mutex);
    if (size == 5 && data[0] == voicewire::kJoinResult && from == server && joining) {
      auto hr = static_cast<HRESULT>(LoadU32(data + 1));
      joining = false;
      if (!rejoin) {
        connected = SUCCEEDED(hr);
        Post(DVMSGID_CONNECTRESULT, [hr](void* m) {
          *static_cast<DVMSG_CONNECTRESULT*>(m) = {sizeof(DVMSG_CONNECTRESULT), hr};
        });
      }
      rejoin = false;
      return;
    }
    if (size > 3 && size <= 3 + voicewire::kMaxOpusFrame && data[0] == voicewire::kSpeech &&
        connected && from != carriage->LocalPlayer()) {
      Talker& t = talkers[from];
      if (!t.decoder) {
        int err = 0;
        t.decoder = opus_decoder_create(kVoiceRate, 1, &err);
        if (!t.decoder) return;
      }
      std::vector<int16_t> pcm(kVoiceFrame);
      int n = opus_decode(t.decoder, data + 3, static_cast<opus_int32>(size - 3), pcm.data(),
                          kVoiceFrame, 0);
      if (n <= 0) {
        dropped++;
        return;
      }
      pcm.resize(static_cast<size_t>(n));
      if (t.frames.size() >= kMaxTalkerFrames) {
        t.frames.pop_front();  // a talker that outruns the speaker loses its oldest
        dropped++;
      }
      t.frames.push_back(std::move(pcm));
      return;
    }
    dropped++;
  }

  void OnPlayerGone(DPNID player) override {
    std::lock_guard lock(mutex);
    auto it = talkers.find(player);
    if (it != talkers.end()) {
      opus_decoder_destroy(it->second.decoder);
      talkers.erase(it);
    }
  }

  void OnHostChanged(DPNID newHost) override {
    std::lock_guard lock(mutex);
    if ((!connected && !joining) || newHost == server) return;
    server = newHost;
    bool local = newHost == carriage->LocalPlayer();
    auto self = shared_from_this();
    notifier.Post([self, newHost, local] {
      IDirectPlayVoiceServer* made = nullptr;
      if (local) {
        // This computer takes the voice host role, with the handler the
        // application names.
        DVMSG_LOCALHOSTSETUP setup{sizeof setup, self->context, nullptr};
        self->handler(self->context, DVMSGID_LOCALHOSTSETUP, &setup);
        IUnknown* u = CreateVoiceServerObject();
        u->QueryInterface(IID_IDirectPlayVoiceServer, reinterpret_cast<void**>(&made));
        u->Release();
        DVSESSIONDESC desc{sizeof desc, 0, DVSESSIONTYPE_PEER, DPVCTGUID_TRUESPEECH, 0, 0};
        if (!setup.pMessageHandler ||
            FAILED(made->Initialize(self->carriage, setup.pMessageHandler, setup.pvContext, nullptr,
                                    0)) ||
            FAILED(made->StartSession(&desc, 0))) {
          made->Release();
          made = nullptr;
        }
      }
      {
        std::lock_guard held(self->mutex);
        if (self->hosted) self->hosted->Release();
        self->hosted = made;
        // Back in through the new host's server (no second connect result).
        self->joining = self->rejoin = true;
        self->nextJoin = Clock::now();
        self->joinBy = Clock::now() + kJoinWait;
      }
      DVMSG_HOSTMIGRATED m{sizeof m, newHost, made};
      self->handler(self->context, DVMSGID_HOSTMIGRATED, &m);
    });
  }

  // ------------------------------------------------ the 20 ms loop
  // A file that cannot serve (missing, not a regular file, not a WAV) is
  // told once to the handler; the client goes on without it.
  void OpenDevice(const MachineConfig& files, std::vector<int16_t>* mic, WavWriter* speaker,
                  bool* speakerOpen) {
    std::string why;
    if (!files.microphone.empty() && !ReadWav(files.microphone, mic, &why))
      Refused("microphone", files.microphone, why);
    if (!files.speaker.empty() && !(*speakerOpen = speaker->Open(files.speaker, &why)))
      Refused("speaker", files.speaker, why);
  }
  void Refused(const char* what, const std::string& path, const std::string& why) {
    Post(DVMSGID_DEVICEREFUSED, [what, path, why](void* m) {
      *static_cast<DVMSG_DEVICEREFUSED*>(m) = {sizeof(DVMSG_DEVICEREFUSED), what, path.c_str(),
                                               why.c_str()};
    });
  }

  void Loop() {
    auto next = Clock::now();
    std::vector<int16_t> mic;
    size_t micAt = 0;
    bool micLoaded = false;
    WavWriter speaker;
    bool speakerOpen = false;
    std::vector<int16_t> frame(kVoiceFrame), mix(kVoiceFrame);
    std::vector<uint8_t> packet(3 + voicewire::kMaxOpusFrame);
    uint16_t sequence = 0;
    int quiet = 0;
    while (!stop) {
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
      // The device files once connected, outside the lock that the caller's
      // Disconnect takes: opening never waits, reading a file takes a while.
      if (!micLoaded) {
        MachineConfig files;
        {
          std::lock_guard lock(mutex);
          if (connected) files = device;
          micLoaded = connected;
        }
        if (micLoaded) OpenDevice(files, &mic, &speaker, &speakerOpen);
      }
      std::lock_guard lock(mutex);
      auto now = Clock::now();
      if (joining && now >= nextJoin && server) {
        uint8_t join = voicewire::kJoin;
        carriage->SendVoice(server, kVoiceServer, &join, 1, true);
        nextJoin = now + std::chrono::milliseconds(500);
      }
      if (joining && now > joinBy) {
        joining = false;
        if (!rejoin)
          Post(DVMSGID_CONNECTRESULT, [](void* m) {
            *static_cast<DVMSG_CONNECTRESULT*>(m) = {sizeof(DVMSG_CONNECTRESULT),
                                                     DVERR_NOVOICESESSION};
          });
        rejoin = false;
      }
      if (!connected || !micLoaded) continue;
      // Microphone.
      double energy = 0;
      for (int i = 0; i < kVoiceFrame; ++i) {
        frame[i] = micAt < mic.size() ? mic[micAt++] : 0;
        energy += static_cast<double>(frame[i]) * frame[i];
      }
      double level = std::sqrt(energy / kVoiceFrame) / 32768.0;
      bool loud = (config.dwFlags & DVCLIENTCONFIG_AUTOVOICEACTIVATED) && level > kActivationLevel;
      quiet = loud ? 0 : quiet + 1;
      bool record = recording ? quiet < kHangoverFrames : loud;
      if (record != recording) {
        recording = record;
        DWORD peak = static_cast<DWORD>(std::min(99.0, level * 100));
        Post(record ? DVMSGID_RECORDSTART : DVMSGID_RECORDSTOP, [peak](void* m) {
          *static_cast<DVMSG_RECORDSTART*>(m) = {sizeof(DVMSG_RECORDSTART), peak, nullptr};
        });
      }
      if (recording && !targets.empty()) {
        int n = opus_encode(encoder, frame.data(), kVoiceFrame, packet.data() + 3,
                            static_cast<opus_int32>(voicewire::kMaxOpusFrame));
        if (n > 0) {
          packet[0] = voicewire::kSpeech;
          StoreU16(packet.data() + 1, sequence);
          sequence++;
          for (DVID to : targets)
            carriage->SendVoice(to == DVID_ALLPLAYERS ? 0 : to, kVoiceClient, packet.data(),
                                3 + static_cast<size_t>(n), false);
        }
      }
      // Speaker.
      std::fill(mix.begin(), mix.end(), 0);
      for (auto& [id, t] : talkers) {
        if (t.frames.empty()) continue;
        auto& f = t.frames.front();
        for (size_t i = 0; i < f.size() && i < mix.size(); ++i)
          mix[i] = static_cast<int16_t>(std::clamp(mix[i] + f[i], -32768, 32767));
        t.frames.pop_front();
      }
      if (speakerOpen) speaker.Write(mix.data(), mix.size());
    }
    speaker.Close();
  }

  std::mutex mutex;
  PDVMESSAGEHANDLER handler = nullptr;
  PVOID context = nullptr;
  IVoiceCarriage* carriage = nullptr;
  Notifier notifier;
  MachineConfig device;
  DVCLIENTCONFIG config{};
  std::vector<DVID> targets;
  DPNID server = 0;
  bool joining = false, rejoin = false, connected = false, recording = false;
  Clock::time_point nextJoin{}, joinBy{};
  OpusEncoder* encoder = nullptr;
  std::map<DVID, Talker> talkers;
  IDirectPlayVoiceServer* hosted = nullptr;  // the server this computer took over
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> dropped{0};
};

class VoiceClient : public ComObject<IDirectPlayVoiceClient> {
 public:
  VoiceClient() : ComObject(IID_IDirectPlayVoiceClient), core_(std::make_shared<ClientCore>()) {}
  ~VoiceClient() override {
    StopLoop();
    if (core_->carriage) core_->carriage->DetachVoice(kVoiceClient, core_.get());
    core_->notifier.Stop();
  }

  HRESULT Initialize(IUnknown* transport, PDVMESSAGEHANDLER handler, PVOID context, DWORD*,
                     DWORD) override {
    if (!transport || !handler) return DVERR_INVALIDPARAM;
    IVoiceCarriage* carriage;
    {
      std::lock_guard lock(core_->mutex);
      if (core_->carriage) return DVERR_ALREADYINITIALIZED;
      void* c = nullptr;
      if (FAILED(transport->QueryInterface(IID_IVoiceCarriage, &c))) return DVERR_INVALIDOBJECT;
      core_->carriage = carriage = static_cast<IVoiceCarriage*>(c);
      core_->handler = handler;
      core_->context = context;
    }
    carriage->AttachVoice(kVoiceClient, core_.get());
    return DV_OK;
  }

  HRESULT Connect(DVSOUNDDEVICECONFIG* sound, DVCLIENTCONFIG* client, DWORD) override {
    if (!sound || !client) return DVERR_INVALIDPOINTER;
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->carriage) return DVERR_NOTINITIALIZED;
      if (core_->connected || core_->joining) return DVERR_ALREADYPENDING;
      core_->server = core_->carriage->HostPlayer();
      if (!core_->server) return DVERR_TRANSPORTNOSESSION;
      core_->config = *client;
      core_->device = Machine();
      if (!core_->encoder) {
        int err = 0;
        core_->encoder = opus_encoder_create(kVoiceRate, 1, OPUS_APPLICATION_VOIP, &err);
        if (!core_->encoder) return DVERR_SOUNDINITFAILURE;
        opus_encoder_ctl(core_->encoder, OPUS_SET_BITRATE(24000));
      }
      core_->joining = true;
      core_->rejoin = false;
      core_->nextJoin = Clock::now();
      core_->joinBy = Clock::now() + kJoinWait;
    }
    StartLoop();
    return DV_OK;  // the outcome comes as DVMSGID_CONNECTRESULT
  }

  HRESULT Disconnect(DWORD) override {
    IVoiceCarriage* carriage;
    DPNID server;
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->connected && !core_->joining) return DVERR_NOTCONNECTED;
      core_->connected = core_->joining = core_->recording = false;
      carriage = core_->carriage;
      server = core_->server;
    }
    StopLoop();  // the speaker file is complete once this returns
    uint8_t leave = voicewire::kLeave;
    carriage->SendVoice(server, kVoiceServer, &leave, 1, true);
    return DV_OK;
  }

  HRESULT GetClientConfig(DVCLIENTCONFIG* config) override {
    if (!config) return DVERR_INVALIDPOINTER;
    std::lock_guard lock(core_->mutex);
    if (!core_->connected) return DVERR_NOTCONNECTED;
    DWORD size = config->dwSize;
    *config = core_->config;
    if (size) config->dwSize = size;
    return DV_OK;
  }

  HRESULT SetClientConfig(DVCLIENTCONFIG* config) override {
    if (!config) return DVERR_INVALIDPOINTER;
    std::lock_guard lock(core_->mutex);
    if (!core_->connected) return DVERR_NOTCONNECTED;
    core_->config = *config;
    return DV_OK;
  }

  HRESULT SetTransmitTargets(DVID* targets, DWORD count, DWORD) override {
    if (count && !targets) return DVERR_INVALIDPOINTER;
    if (count > 64) return DVERR_INVALIDPARAM;
    std::lock_guard lock(core_->mutex);
    if (!core_->connected) return DVERR_NOTCONNECTED;
    core_->targets.assign(targets, targets + count);
    return DV_OK;
  }

 private:
  void StartLoop() {
    if (loop_.joinable()) return;
    core_->stop = false;
    loop_ = std::thread([core = core_] { core->Loop(); });
  }
  void StopLoop() {
    core_->stop = true;
    if (loop_.joinable()) loop_.join();
  }

  std::shared_ptr<ClientCore> core_;
  std::thread loop_;
};

}  // namespace

IUnknown* CreateVoiceClientObject() {
  return static_cast<IDirectPlayVoiceClient*>(new VoiceClient);
}

}  // namespace dplay
