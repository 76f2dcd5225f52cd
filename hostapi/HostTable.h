// The contract between the flyhost host and a plug-in: the host API table,
// the records passed through it, the callback record and the identity
// record. Both sides include this header; nothing else is shared.
#pragma once

#include <cstddef>
#include <cstdint>

// Four-character codes: first character in the most significant byte.
constexpr uint32_t FourCC(const char (&s)[5]) {
  // The uint8_t cast comes before the widening because plain char may be signed: a byte of 0x80 or
  // more would otherwise spread ones over the characters above it. "getd" gives 0x67657464. The
  // parameter is a reference to an array of exactly five chars, so a shorter or longer literal
  // does not compile, which is why "int " is written with its trailing space.
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// Writes the four characters of a code into out (5 bytes, NUL-terminated).
inline void FourCCText(uint32_t code, char out[5]) {
  // The inverse of FourCC: each shift brings one character into the low byte and the cast drops
  // the rest. For 0x67657464 the shift by 16 leaves 0x6765, of which 0x65, 'e', is kept. Bytes are
  // copied unchecked, so a code with a zero byte reads as a shorter string.
  out[0] = char(code >> 24);
  out[1] = char(code >> 16);
  out[2] = char(code >> 8);
  out[3] = char(code);
  // The 5 in the parameter is not enforced, since an array parameter is only a pointer: a caller
  // with a four-byte buffer would be overrun here.
  out[4] = 0;
}

// ---------------------------------------------------------------- records

// Three-word reference of a simulator object.
struct ObjectRef {
  // Twelve bytes, compared but not interpreted in this header. Most object calls take a pointer to
  // this reference, not to a HostObject.
  uint32_t w[3];
};
// All three words count: two references that differ in one word name different objects. A lookup
// by the first word alone would not agree with this.
inline bool operator==(const ObjectRef& a, const ObjectRef& b) {
  return a.w[0] == b.w[0] && a.w[1] == b.w[1] && a.w[2] == b.w[2];
}
// Built on operator== so that the two cannot disagree if the comparison ever changes.
inline bool operator!=(const ObjectRef& a, const ObjectRef& b) { return !(a == b); }

// Latitude and longitude in arc-seconds, altitude in feet.
struct SPosition {
  // Arc-seconds are degrees times 3600, so 47.5 degrees is stored as 171000. The order of the
  // fields is part of the contract, as the record is passed by pointer and also lies inside
  // AirportNode.
  double lat, lon, alt;
};

// Three doubles: an orientation (pitch, heading, bank in radians), a motion
// vector or a velocity.
struct SVector {
  // Nothing in the record tells which meaning it has; the call it is passed to decides. As an
  // orientation, x is pitch, y heading and z bank, so a heading of 90 degrees is y = 1.5708.
  double x, y, z;
};

// What HostCreateObject hands out; the plug-in copies the reference.
struct HostObject {
  // CreateObject returns a pointer to this record and DestroyObject takes that same kind of
  // pointer, while the position and motion calls take the ObjectRef. A copied reference is
  // therefore not enough to destroy the object; the pointer has to be kept too.
  ObjectRef ref;
};

// HostGetObjectSpeed: the first float is the speed in feet per second.
struct SpeedRecord {
  // One knot is about 1.688 feet per second, so 250 knots is about 422 here.
  float speed;
  // Keeps the record at 16 bytes. The caller supplies the memory, so both sides have to agree on
  // the full size and not only on the first float.
  float reserved[3];
};

// The 72-byte message of HostSendMessage, by 32-bit word.
struct HostMessage {
  // The record is aligned for 32-bit words only. A double value starts at byte 24 and should be
  // moved with memcpy, not read through a cast pointer.
  uint32_t w[18];
};
static_assert(sizeof(HostMessage) == 72, "message record is 72 bytes");
// These are indexes into w, not byte offsets: kMsgTag is word 14, at byte 56. An unscoped enum
// converts to int, so the names can be used directly as subscripts.
enum HostMessageWord {
  kMsgCode = 0,      // e.g. 'getd'
  kMsgReceiver = 1,  // e.g. 'kt76', 'xpdr'
  kMsgType = 2,      // 'int ' or 'real'
  kMsgFound = 5,     // receiver found by the host
  // Word kMsgType tells which form is used: 'int ' fills word 6 alone, 'real' fills bytes 24 to
  // 31. Reading a real as an integer yields only half of the double.
  kMsgValue = 6,     // int, or a double over words 6 and 7
  kMsgTag = 14,      // datum tag, e.g. 'mode', 'rply'
};

#pragma pack(push, 1)
// Output of HostFindNearestAirport.
struct NearestAirport {
  char reserved0[15];
  // The length is the distance to the next known field, 15 + 137 = 152, and not the length of an
  // airport identifier.
  char ident[137];  // byte 15
  float elevation;  // byte 152, feet
  char reserved1[8];
};
// Each side compiles this layout on its own, so a shifted field would show up only as wrong data
// at run time; the assertions turn that into a build error.
static_assert(offsetof(NearestAirport, ident) == 15, "ident at 15");
static_assert(offsetof(NearestAirport, elevation) == 152, "elevation at 152");

// A node of the list of HostGetAirportList.
struct AirportNode {
  // Nodes come from GetAirportList and go back through FreeAirportList, which takes the list. Keep
  // the first pointer while walking along next, or there is nothing right to give back.
  char reserved0[15];
  char ident[217];     // byte 15
  SPosition position;  // byte 232
  char reserved1[12];
  // Offset 268 is not a multiple of 8, so without the packing a 64-bit compiler would move this
  // pointer to 272. Read it through the node: a pointer to the field itself would not be properly
  // aligned.
  AirportNode* next;  // byte 268
};
static_assert(offsetof(AirportNode, ident) == 15, "ident at 15");
static_assert(offsetof(AirportNode, position) == 232, "position at 232");
static_assert(offsetof(AirportNode, next) == 268, "next at 268");

// HostGetDepartureAirport / HostGetDestinationAirport.
struct FlightPlanAirport {
  // Test this before using ident; the record is filled through an out pointer and has no other
  // sign that there is no airport.
  int32_t exists;  // 1 when the airport exists
  char reserved0[187];
  char ident[61];  // byte 191
};
static_assert(offsetof(FlightPlanAirport, ident) == 191, "ident at 191");

// A waypoint record of HostGetFlightPlan.
struct FlightPlanWaypoint {
  // Selects which of the two identifier fields applies. For a value other than 2 or 3 neither
  // should be read.
  int32_t kind;  // 2 or 3 carry an identifier
  char reserved0[128];
  float speed;     // byte 132, feet per second
  float altitude;  // byte 136, feet
  char reserved1[4];
  // The field for kind 3 lies before the one for kind 2, so the two are easily swapped. Their
  // lengths again follow from the offsets: 144 + 40 = 184 and 184 + 276 = 460.
  char ident3[40];           // byte 144, kind 3
  char ident2[276];          // byte 184, kind 2
  // Needs the packing like the link in AirportNode: natural alignment of an 8-byte pointer would
  // put it at 464.
  FlightPlanWaypoint* next;  // byte 460
};
static_assert(offsetof(FlightPlanWaypoint, speed) == 132, "speed at 132");
static_assert(offsetof(FlightPlanWaypoint, altitude) == 136, "altitude at 136");
static_assert(offsetof(FlightPlanWaypoint, ident3) == 144, "kind 3 ident at 144");
static_assert(offsetof(FlightPlanWaypoint, ident2) == 184, "kind 2 ident at 184");
static_assert(offsetof(FlightPlanWaypoint, next) == 460, "next at 460");
#pragma pack(pop)

// HostGetWeather / HostSetWeather: fifteen altitude bands of four words.
struct WeatherRecord {
  // The band is the first index and the word the second. Word 1 of band 2 is at (2 * 4 + 1) * 4 =
  // byte 36.
  int32_t band[15][4];
};
static_assert(sizeof(WeatherRecord) == 240, "weather record is 240 bytes");

// Six 32-bit integers without padding, 24 bytes. The record carries no time zone, and nothing here
// limits the ranges of the fields.
struct SimTime {
  int32_t year, month, day, hour, minute, second;
};

// ------------------------------------------------- plug-in's own records

// Filled by DLLInit in memory that the host supplies.
struct PluginIdentityRecord {
  // Each text field holds at most 127 characters and the closing NUL.
  char title[128];
  char none[128];
  char author[128];
  char version[128];
  char email[128];
  // Follows five texts of 128 bytes, at 640. That is a multiple of 4, so no packing is needed for
  // the offset to hold.
  int32_t versionNumber;
};
static_assert(offsetof(PluginIdentityRecord, version) == 384, "version at 384");
static_assert(offsetof(PluginIdentityRecord, versionNumber) == 640, "number at 640");

using EmptyCallbackFn = void (*)();
using IdleCallbackFn = void (*)(float elapsedSeconds);
using KeyCallbackFn = void (*)(int32_t key, int32_t modifiers);
using WindowEventCallbackFn = int32_t (*)(int32_t owner, uint32_t window, uint32_t component,
                                          uint32_t event, uint32_t datum);
using MenuSetupCallbackFn = int32_t (*)();

// Host-owned record of callback pointers. Slot k lies at 4k in a 32-bit
// build and at k * pointer size here.
constexpr int kCallbackSlots = 64;
// The numbers are positions in PluginCallbackRecord::slot and must stay as they are. With 8-byte
// pointers kCbWindowEvent lies at 46 * 8 = 368, in a 32-bit build at 184.
enum CallbackSlot {
  kCbEmpty = 0,
  kCbTrafficReset = 1,
  kCbIdle = 6,
  kCbKey = 17,
  kCbWindowEvent = 46,
  kCbMenuSetup = 51,
};
struct PluginCallbackRecord {
  // The slots are untyped, so the compiler cannot check a callback's signature: each pointer has
  // to be cast back to the function type it was stored from. The pointers lead into the plug-in's
  // code and are dead once it is unloaded.
  void* slot[kCallbackSlots];
};

// Plug-in entry points, looked up by name.
using DLLGetSDKVersionFn = int32_t (*)();
using DLLInitPrivateFn = int32_t (*)(const void* table, int32_t reference);
using DLLGetReferenceNumberFn = int32_t (*)();
using DLLInitFn = int32_t (*)(PluginCallbackRecord* callbacks, PluginIdentityRecord* identity);
using DLLKillFn = void (*)();

// ------------------------------------------------------ host operations
//
// X(name, result, (parameters), (arguments)). The slot of an operation is its
// position in this list; the rest of the 547 slots stay empty.
#define CORVA_HOST_OPS(X)                                                                        \
  /* objects */                                                                                  \
  X(GetPluginHandle, int32_t, (int32_t ref), (ref))                                              \
  X(CreateObject, HostObject*, (int32_t ref, const char* modelFile), (ref, modelFile))           \
  X(DestroyObject, void, (HostObject * object), (object))                                        \
  X(GetUserAircraft, void, (ObjectRef * out), (out))                                             \
  X(UserAircraftReady, int32_t, (), ())                                                          \
  X(GetObjectPosition, void, (const ObjectRef* o, SPosition* out), (o, out))                     \
  X(SetObjectPosition, void, (const ObjectRef* o, const SPosition* p), (o, p))                   \
  X(GetObjectOrientation, void, (const ObjectRef* o, SVector* out), (o, out))                    \
  X(SetObjectOrientation, void, (const ObjectRef* o, const SVector* v), (o, v))                  \
  X(GetObjectMotion, void, (const ObjectRef* o, SVector* out), (o, out))                         \
  X(SetObjectMotion, void, (const ObjectRef* o, const SVector* v), (o, v))                       \
  X(SetObjectVelocity, void, (const ObjectRef* o, const SVector* v), (o, v))                     \
  X(SetObjectSpeed, void, (const ObjectRef* o, float speed), (o, speed))                         \
  X(GetObjectSpeed, void, (const ObjectRef* o, SpeedRecord* out), (o, out))                      \
  X(SetObjectNames, void, (const ObjectRef* o, const char* name, const char* label),             \
    (o, name, label))                                                                            \
  /* subsystems */                                                                               \
  X(SendMessage, int32_t, (HostMessage * message), (message))                                    \
  X(GetRadioValue, float, (const ObjectRef* o, int32_t radio, int32_t unit, int32_t index),      \
    (o, radio, unit, index))                                                                     \
  X(SetRadioValue, void, (const ObjectRef* o, int32_t radio, int32_t unit, float value),         \
    (o, radio, unit, value))                                                                     \
  X(GetDistance, double, (const SPosition* a, const SPosition* b), (a, b))                       \
  X(WrapAngleIn, float, (float degrees), (degrees))                                              \
  X(WrapAngleOut, float, (float degrees), (degrees))                                             \
  /* world */                                                                                    \
  X(GetAirportList, AirportNode*, (), ())                                                        \
  X(FreeAirportList, void, (AirportNode * list), (list))                                         \
  X(FindNearestAirport, int32_t, (const SPosition* p, NearestAirport* out, float* distance),     \
    (p, out, distance))                                                                          \
  X(GetFlightPlan, FlightPlanWaypoint*, (), ())                                                  \
  X(FreeFlightPlan, void, (FlightPlanWaypoint * plan), (plan))                                   \
  X(GetDepartureAirport, void, (FlightPlanAirport * out), (out))                                 \
  X(GetDestinationAirport, void, (FlightPlanAirport * out), (out))                               \
  X(GetSimTime, void, (SimTime * out), (out))                                                    \
  X(LoadMetarFile, int32_t, (const char* path), (path))                                          \
  X(GetWeather, void, (WeatherRecord * out), (out))                                              \
  X(SetWeather, void, (const WeatherRecord* record), (record))                                   \
  /* settings */                                                                                 \
  X(ReadSettingInt, int32_t, (const char* section, const char* key, int32_t* value),             \
    (section, key, value))                                                                       \
  X(ReadSettingString, int32_t,                                                                  \
    (const char* section, const char* key, char* buffer, int32_t capacity),                      \
    (section, key, buffer, capacity))                                                            \
  X(WriteSettingInt, void, (const char* section, const char* key, const int32_t* value),         \
    (section, key, value))                                                                       \
  X(WriteSettingString, void, (const char* section, const char* key, const char* text),          \
    (section, key, text))                                                                        \
  /* user */                                                                                     \
  X(ShowNotice, void, (const char* text, int32_t level), (text, level))                          \
  X(ShowAlert, void, (const char* text), (text))                                                 \
  X(LoadSound, int32_t, (const char* file), (file))                                              \
  X(PlaySound, int32_t, (int32_t handle), (handle))                                              \
  X(BindKeyCommand, int32_t, (uint32_t command, const char* name, int32_t key, int32_t mods),    \
    (command, name, key, mods))                                                                  \
  X(IsKeyCommandBound, int32_t, (uint32_t command), (command))                                   \
  X(LoadLibrary, void*, (const char* name), (name))                                              \
  X(GetLibraryFunction, void*, (void* library, const char* function), (library, function))       \
  X(FreeLibrary, void, (void* library), (library))                                               \
  /* windows */                                                                                  \
  X(OpenWindow, int32_t, (uint32_t window, const char* file, int32_t owner),                     \
    (window, file, owner))                                                                       \
  X(CloseWindow, void, (uint32_t window), (window))                                              \
  X(IsWindowOpen, int32_t, (uint32_t window), (window))                                          \
  X(RaiseWindow, void, (uint32_t window), (window))                                              \
  X(MinimizeWindow, void, (uint32_t window), (window))                                           \
  X(AddMenu, int32_t, (int32_t owner, uint32_t bar, uint32_t menu, const char* title),           \
    (owner, bar, menu, title))                                                                   \
  X(AddMenuItem, int32_t,                                                                        \
    (int32_t owner, uint32_t bar, uint32_t menu, uint32_t item, const char* title),              \
    (owner, bar, menu, item, title))                                                             \
  X(ToggleOff, void, (), ())                                                                     \
  X(ToggleOn, void, (), ())                                                                      \
  /* controls */                                                                                 \
  X(GetCheckbox, int32_t, (uint32_t w, uint32_t c), (w, c))                                      \
  X(SetCheckbox, void, (uint32_t w, uint32_t c, int32_t state), (w, c, state))                   \
  X(GetRadioButton, int32_t, (uint32_t w, uint32_t c), (w, c))                                   \
  X(SetRadioButton, void, (uint32_t w, uint32_t c, int32_t state), (w, c, state))                \
  X(GetText, int32_t, (uint32_t w, uint32_t c, char* buffer, int32_t capacity),                  \
    (w, c, buffer, capacity))                                                                    \
  X(SetText, void, (uint32_t w, uint32_t c, const char* text), (w, c, text))                     \
  X(GetLabelText, int32_t, (uint32_t w, uint32_t c, char* buffer, int32_t capacity),             \
    (w, c, buffer, capacity))                                                                    \
  X(SetLabelText, void, (uint32_t w, uint32_t c, const char* text), (w, c, text))                \
  X(SetButtonText, void, (uint32_t w, uint32_t c, const char* text), (w, c, text))               \
  X(SetPicture, void, (uint32_t w, uint32_t c, const char* file), (w, c, file))                  \
  X(SetTextFieldMode, void, (uint32_t w, uint32_t c, int32_t mode), (w, c, mode))                \
  X(SetControlNumber, void, (uint32_t w, uint32_t c, int32_t number), (w, c, number))            \
  X(ControlAfterSetText, void, (uint32_t w, uint32_t c), (w, c))                                 \
  X(RefreshControl, void, (uint32_t w, uint32_t c), (w, c))                                      \
  X(PopupClear, void, (uint32_t w, uint32_t c), (w, c))                                          \
  X(PopupAddItem, void, (uint32_t w, uint32_t c, uint32_t item, const char* text),               \
    (w, c, item, text))                                                                          \
  X(PopupSelect, void, (uint32_t w, uint32_t c, uint32_t item), (w, c, item))                    \
  X(PopupGetSelection, int32_t, (uint32_t w, uint32_t c, char* buffer, int32_t capacity),        \
    (w, c, buffer, capacity))                                                                    \
  /* lists */                                                                                    \
  X(ListGetCount, int32_t, (uint32_t w, uint32_t c), (w, c))                                     \
  X(ListGetColumnCount, int32_t, (uint32_t w, uint32_t c), (w, c))                               \
  X(ListAddColumn, void, (uint32_t w, uint32_t c, int32_t width, const char* title),             \
    (w, c, width, title))                                                                        \
  X(ListClearColumns, void, (uint32_t w, uint32_t c), (w, c))                                    \
  X(ListAddLine, void, (uint32_t w, uint32_t c, int32_t height), (w, c, height))                 \
  X(ListDeleteLine, void, (uint32_t w, uint32_t c, int32_t line), (w, c, line))                  \
  X(ListClear, void, (uint32_t w, uint32_t c), (w, c))                                           \
  X(ListGetSelection, int32_t, (uint32_t w, uint32_t c, int32_t column), (w, c, column))         \
  X(ListSetCell, void, (uint32_t w, uint32_t c, int32_t line, int32_t column, const char* text), \
    (w, c, line, column, text))                                                                  \
  X(ListGetCell, int32_t,                                                                        \
    (uint32_t w, uint32_t c, int32_t line, int32_t column, char* buffer, int32_t capacity),      \
    (w, c, line, column, buffer, capacity))                                                      \
  X(ListShowLine, void, (uint32_t w, uint32_t c, int32_t line), (w, c, line))                    \
  /* diagnostics: a line for the host's log, never shown to the pilot */                         \
  X(WriteLog, void, (const char* text), (text))

// Counts the list from 0: GetPluginHandle is 0, CreateObject 1, SendMessage 15. Inserting,
// removing or moving an entry renumbers those after it, and a host and plug-in built from
// different lists would then call the wrong functions. Adding at the end keeps the existing
// numbers.
enum HostSlot : int {
// Only the name is used here; the comma belongs to the macro because the list itself has no
// separators.
#define CORVA_SLOT_ENUM(name, result, params, args) kSlot##name,
  CORVA_HOST_OPS(CORVA_SLOT_ENUM)
#undef CORVA_SLOT_ENUM
      kSlotUsed
};

constexpr int kHostTableSlots = 547;
// Equality is allowed because kSlotUsed, coming last, is the number of operations and not an
// index: the highest slot in use is kSlotUsed - 1.
static_assert(kSlotUsed <= kHostTableSlots, "host operations fit the table");

struct HostApiTable {
  // The array has its full length whatever the number of operations, so adding one does not change
  // the table's size: 547 * 8 = 4376 bytes with 8-byte pointers.
  void* slot[kHostTableSlots];
};

namespace hostfn {
// Names a function type, not a pointer, so a slot is cast to hostfn::GetDistance*, for example,
// before the call. Taking the type and the slot number from one list keeps them in step.
#define CORVA_SLOT_TYPE(name, result, params, args) using name = result(*) params;
CORVA_HOST_OPS(CORVA_SLOT_TYPE)
#undef CORVA_SLOT_TYPE
}  // namespace hostfn
