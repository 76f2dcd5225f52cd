#include "host/Host.h"

#include <sys/stat.h>

#include <algorithm>

#include "host/DynamicLibrary.h"

namespace flyhost {

const char* KindName(OutputEvent::Kind kind) {
  switch (kind) {
    case OutputEvent::Kind::History: return "history";
    case OutputEvent::Kind::Notice: return "notice";
    case OutputEvent::Kind::Alert: return "alert";
    case OutputEvent::Kind::Sound: return "sound";
    case OutputEvent::Kind::Info: return "info";
  }
  return "info";
}

// ------------------------------------------------------------------ Output

void Output::SetObserver(Observer observer) {
  std::lock_guard calls(callMutex_);
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

void Output::Add(OutputEvent::Kind kind, const std::string& text, int level) {
  OutputEvent event{kind, text, level};
  Observer observer;
  {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    bytes_ += event.text.size();
    // Drops from the old end until both limits hold. With 3 MiB kept and 2 MiB added, the 3 MiB
    // event goes; a single 5 MiB event stays, because the newest is kept whatever its size.
    while (events_.size() > kMaxEvents || (bytes_ > kMaxBytes && events_.size() > 1)) {
      bytes_ -= events_.front().text.size();
      events_.pop_front();
      ++dropped_;
    }
    // Copied so that the call below runs without mutex_; an observer that reads Events or adds an
    // event would otherwise deadlock. callMutex_ is recursive for the same nested Add.
    observer = observer_;
  }
  if (!observer) return;
  std::lock_guard calls(callMutex_);
  observer(event);
}

std::vector<OutputEvent> Output::Events(size_t* first) const {
  std::lock_guard lock(mutex_);
  // Read under the same lock as the copy, so the number fits the first event returned.
  if (first) *first = dropped_;
  return std::vector<OutputEvent>(events_.begin(), events_.end());
}

size_t Output::Count() const {
  std::lock_guard lock(mutex_);
  // After 10003 short events, 3 are dropped and 10000 kept, which gives 10003.
  return dropped_ + events_.size();
}

size_t Output::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void Output::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
  dropped_ = bytes_ = 0;
}

// ------------------------------------------------------------------- Media

static bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int32_t Media::LoadSound(const std::string& file) {
  if (!FileExists(file)) return 0;
  std::lock_guard lock(mutex_);
  sounds_.push_back(file);
  // The size after the push is the handle, so the first sound gets 1 and 0 stays free for failure.
  // Loading a file twice gives two handles.
  return int32_t(sounds_.size());
}

int32_t Media::PlaySound(int32_t handle) {
  // SoundFile has released the media lock before Output runs the observer, so the observer may
  // call Media.
  std::string file = SoundFile(handle);
  if (file.empty()) return 0;
  Host::Get().output.Add(OutputEvent::Kind::Sound, file);
  return 1;
}

std::string Media::SoundFile(int32_t handle) const {
  std::lock_guard lock(mutex_);
  // With two sounds loaded, only 1 and 2 pass; the cast to size_t comes after negative handles are
  // ruled out.
  if (handle <= 0 || size_t(handle) > sounds_.size()) return {};
  return sounds_[size_t(handle) - 1];
}

int32_t Media::BindKey(uint32_t command, const std::string& name, int key, int mods) {
  std::lock_guard lock(mutex_);
  keys_[command] = name;
  return 1;
}

bool Media::IsKeyBound(uint32_t command) const {
  std::lock_guard lock(mutex_);
  return keys_.count(command) != 0;
}

int32_t Media::AddMenu(int owner, uint32_t bar, uint32_t menu, const std::string& title) {
  std::lock_guard lock(mutex_);
  for (auto& m : menus_)
    if (m.bar == bar && m.id == menu) return 1;  // the host's own menus may exist already
  menus_.push_back(Menu{bar, menu, owner, title, {}});
  return 1;
}

int32_t Media::AddMenuItem(int owner, uint32_t bar, uint32_t menu, uint32_t item,
                           const std::string& title) {
  std::lock_guard lock(mutex_);
  for (auto& m : menus_) {
    if (m.bar != bar || m.id != menu) continue;
    // Item ids are unique within a menu: a repeated one is refused with 0, whereas AddMenu answers
    // 1 for a menu that exists.
    for (auto& i : m.items)
      if (i.id == item) return 0;
    m.items.push_back(MenuItem{item, title});
    return 1;
  }
  return 0;
}

bool Media::FindMenuItem(const std::string& menuTitle, const std::string& itemTitle, Menu* menu,
                         MenuItem* item) const {
  std::lock_guard lock(mutex_);
  for (auto& m : menus_) {
    if (m.title != menuTitle) continue;
    for (auto& i : m.items) {
      if (i.title != itemTitle) continue;
      // Both results are copies, so they stay valid when menus_ changes later.
      if (menu) *menu = m;
      if (item) *item = i;
      return true;
    }
  }
  return false;
}

std::vector<Menu> Media::Menus() const {
  std::lock_guard lock(mutex_);
  return menus_;
}

void Media::SetLibraryDir(const std::string& dir) {
  std::lock_guard lock(mutex_);
  libraryDir_ = dir;
}

// Libraries are looked up by plain name (no path parts) in the folder of the
// plug-in, as "lib<name>.so".
void* Media::LoadLibrary(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
    return nullptr;
  std::string dir;
  {
    std::lock_guard lock(mutex_);
    dir = libraryDir_;
  }
  std::string path = (dir.empty() ? std::string(".") : dir) + "/" + dynlib::FileName(name);
  void* library = dynlib::Open(path);
  if (library) {
    std::lock_guard lock(mutex_);
    libraries_.push_back(library);
  }
  return library;
}

// Only handles LoadLibrary gave out are used; anything else is ignored.
bool Media::IsLibrary(void* library) const {
  std::lock_guard lock(mutex_);
  return library && std::find(libraries_.begin(), libraries_.end(), library) != libraries_.end();
}

void* Media::GetFunction(void* library, const std::string& function) {
  if (!IsLibrary(library)) return nullptr;
  return dynlib::Symbol(library, function.c_str());
}

void Media::FreeLibrary(void* library) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find(libraries_.begin(), libraries_.end(), library);
    if (!library || it == libraries_.end()) return;
    libraries_.erase(it);  // one handle per load: each load is freed once
  }
  dynlib::Close(library);
}

void Media::Reset() {
  // Loaded libraries and their folder are left as they are; sound handles start again at 1.
  std::lock_guard lock(mutex_);
  sounds_.clear();
  keys_.clear();
  menus_.clear();
}

// -------------------------------------------------------------------- Host

Host& Host::Get() {
  static Host host;
  return host;
}

void PluginLog::SetSink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void PluginLog::Write(const std::string& text) {
  std::lock_guard lock(mutex_);
  lines_.push_back(text);
  if (lines_.size() > kMaxLines) lines_.pop_front();
  if (sink_) sink_(text);
}

std::vector<std::string> PluginLog::Lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

void PluginLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void Host::Reset() {
  windows.Reset();
  log.Clear();
  settings.Clear();
  world.Reset();
  airports.Clear();
  output.Clear();
  media.Reset();
  flightPlan.Clear();
  toggles = 0;
}

}  // namespace flyhost
