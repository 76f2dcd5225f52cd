// Host operations towards the person: notices, alerts, sounds, key commands,
// libraries, the menu bar.
#include "host/Host.h"
#include "host/HostApi.h"
#include "host/PluginLink.h"

namespace flyhost {
namespace api {

namespace {
// Building a std::string from a null pointer is undefined, so null becomes an empty string before
// any text reaches the output or the media model.
std::string Text(const char* s) { return s ? s : ""; }
}  // namespace

// The handle comes from the plug-in link; the other calls here go to the output, the media model
// or the toggle counter.
int32_t GetPluginHandle(int32_t ref) { return PluginHandleFor(ref); }

// The level travels with the event; an alert is added without one.
void ShowNotice(const char* text, int32_t level) {
  Host::Get().output.Add(OutputEvent::Kind::Notice, Text(text), level);
}

void WriteLog(const char* text) { Host::Get().log.Write(Text(text)); }

void ShowAlert(const char* text) { Host::Get().output.Add(OutputEvent::Kind::Alert, Text(text)); }

int32_t LoadSound(const char* file) { return Host::Get().media.LoadSound(Text(file)); }

int32_t PlaySound(int32_t handle) { return Host::Get().media.PlaySound(handle); }

// Command, key and modifiers go on as they came; only the name needs the null check.
int32_t BindKeyCommand(uint32_t command, const char* name, int32_t key, int32_t mods) {
  return Host::Get().media.BindKey(command, Text(name), key, mods);
}

int32_t IsKeyCommandBound(uint32_t command) { return Host::Get().media.IsKeyBound(command); }

void* LoadLibrary(const char* name) { return Host::Get().media.LoadLibrary(Text(name)); }

void* GetLibraryFunction(void* library, const char* function) {
  return Host::Get().media.GetFunction(library, Text(function));
}

void FreeLibrary(void* library) { Host::Get().media.FreeLibrary(library); }

int32_t AddMenu(int32_t owner, uint32_t bar, uint32_t menu, const char* title) {
  return Host::Get().media.AddMenu(owner, bar, menu, Text(title));
}

int32_t AddMenuItem(int32_t owner, uint32_t bar, uint32_t menu, uint32_t item, const char* title) {
  return Host::Get().media.AddMenuItem(owner, bar, menu, item, Text(title));
}

void ToggleOff() {
  // Both toggles raise this one counter, so it counts switches in either direction and holds no on
  // or off state: off, then on, adds two.
  Host::Get().toggles++;
  Host::Get().output.Add(OutputEvent::Kind::Info, "toggle off");
}

void ToggleOn() {
  Host::Get().toggles++;
  Host::Get().output.Add(OutputEvent::Kind::Info, "toggle on");
}

}  // namespace api
}  // namespace flyhost
