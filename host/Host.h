// The one simulated simulator of this process: its windows, settings, world
// and the outputs a person would see or hear.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/Airports.h"
#include "host/FlightPlan.h"
#include "host/SettingsStore.h"
#include "host/Windows.h"
#include "host/World.h"

namespace flyhost {

// What the host shows or plays to the person in front of it.
struct OutputEvent {
  enum class Kind { History, Notice, Alert, Sound, Info };
  Kind kind = Kind::Info;
  std::string text;
  int level = 0;  // notices
};
const char* KindName(OutputEvent::Kind kind);

// The record keeps the newest events only, at most kMaxEvents and kMaxBytes
// of text: a flood of long messages cannot grow it without bound. Events
// are numbered from the start (or the last Clear); the oldest kept one has
// the number Dropped().
class Output {
 public:
  static constexpr size_t kMaxEvents = 10000;
  static constexpr size_t kMaxBytes = 4 << 20;

  using Observer = std::function<void(const OutputEvent&)>;
  void SetObserver(Observer observer);
  void Add(OutputEvent::Kind kind, const std::string& text, int level = 0);
  // The kept events, oldest first; first, when given, gets the number of
  // the oldest of them.
  std::vector<OutputEvent> Events(size_t* first = nullptr) const;
  size_t Count() const;    // every event since the start, kept or not
  size_t Dropped() const;  // the oldest ones no longer kept
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<OutputEvent> events_;
  size_t dropped_ = 0, bytes_ = 0;
  Observer observer_;
  // Held while the observer runs, so that SetObserver returns only when no
  // thread is still inside the old one.
  std::recursive_mutex callMutex_;
};

// The plug-in's log: protocol detail that is no news for the pilot. Kept
// (the newest kMaxLines) for scripts and tests; flyhost prints it with -v or
// writes it to a file (--log) through the sink. From any thread.
class PluginLog {
 public:
  static constexpr size_t kMaxLines = 1000;
  using Sink = std::function<void(const std::string&)>;
  void SetSink(Sink sink);
  void Write(const std::string& text);
  std::vector<std::string> Lines() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;
  Sink sink_;
};

struct MenuItem {
  uint32_t id = 0;
  std::string title;
};
struct Menu {
  uint32_t bar = 0, id = 0;
  int owner = 0;
  std::string title;
  std::vector<MenuItem> items;
};

// Sounds, key commands, menus of the menu bar and loadable libraries.
class Media {
 public:
  int32_t LoadSound(const std::string& file);  // handle, 0 when the file is missing
  int32_t PlaySound(int32_t handle);           // 1 played, 0 not
  std::string SoundFile(int32_t handle) const;

  int32_t BindKey(uint32_t command, const std::string& name, int key, int mods);
  bool IsKeyBound(uint32_t command) const;
  bool IsLibrary(void* library) const;

  int32_t AddMenu(int owner, uint32_t bar, uint32_t menu, const std::string& title);
  int32_t AddMenuItem(int owner, uint32_t bar, uint32_t menu, uint32_t item,
                      const std::string& title);
  // Finds a menu item by the titles a person sees; false when there is none.
  bool FindMenuItem(const std::string& menuTitle, const std::string& itemTitle, Menu* menu,
                    MenuItem* item) const;
  std::vector<Menu> Menus() const;

  void* LoadLibrary(const std::string& name);
  void* GetFunction(void* library, const std::string& function);
  void FreeLibrary(void* library);
  void SetLibraryDir(const std::string& dir);

  void Reset();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> sounds_;  // handle - 1
  std::map<uint32_t, std::string> keys_;
  std::vector<Menu> menus_;
  std::string libraryDir_;
  std::vector<void*> libraries_;  // handles LoadLibrary gave out
};

class Host {
 public:
  static Host& Get();

  WindowSystem windows;
  SettingsStore settings;
  World world;
  AirportDatabase airports;
  Output output;
  Media media;
  PluginLog log;
  FlightPlanStore flightPlan;
  std::atomic<int> toggles{0};  // ToggleOff/ToggleOn calls, for the front end

  // Forget all state, as at start (tests).
  void Reset();
};

}  // namespace flyhost
