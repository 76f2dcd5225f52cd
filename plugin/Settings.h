// The plug-in's persistent options: named values of one section of the
// host's settings store, read when needed and written at once.
#pragma once

#include <string>

#include <cstdint>

constexpr const char* kSettingsSection = "Corvalink";

constexpr const char* kKeyServerIP = "ServerIP";
constexpr const char* kKeyCallsign = "Callsign";
constexpr const char* kKeyUsername = "Username";
constexpr const char* kKeyPassword = "Password";
constexpr const char* kKeyFirstname = "Firstname";
constexpr const char* kKeyLastname = "Lastname";
constexpr const char* kKeyHomebase = "Homebase";
constexpr const char* kKeyAutoPopup = "AutoPopup";
constexpr const char* kKeyMPDistance = "MPDistance";
constexpr const char* kKeyAutoWeather = "AutoWeather";
constexpr const char* kKeyEnableNATServer = "EnableNATServer";
constexpr const char* kKeyLowAIRes = "LowAIRes";
constexpr const char* kKeyLastP2PDirectIP = "LastP2PDirectIP";
// Host name, optionally ":port", of the network's web server for METAR reports.
constexpr const char* kKeyMetarWebServer = "MetarWebServer";
// Port of the live map on 127.0.0.1; 0 switches it off.
constexpr const char* kKeyMapPort = "MapPort";

// Preset value / buffer with the default: an absent key leaves it as it is.
// A text is cut to capacity - 1 characters.
void ReadSettingInt(const char* key, int32_t& value);
void ReadSettingText(const char* key, char* buffer, int capacity);
void WriteSettingInt(const char* key, int32_t value);
void WriteSettingText(const char* key, const char* text);

// "Password" is kept in the store in protected form only. A plain stored
// value (from before protection) is still read, and is protected at the
// next write. The buffer gets the plain password cut to capacity - 1; a
// stored form that cannot be opened (tampered, another user's key) reads as
// empty. An absent key leaves the buffer as it is.
void ReadPasswordSetting(char* buffer, int capacity);
// False when the password could not be protected: nothing is written then,
// and why, when given, says why (the key file or folder, the system's text).
bool WritePasswordSetting(const char* plain, std::string* why = nullptr);
