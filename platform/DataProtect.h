// Per-user protection of a secret kept in a settings value: it is sealed
// with a random key that only this user can read, so the stored form is
// useless to anybody else and cannot be changed without being noticed.
#pragma once

#include <string>

namespace platform {

// True when stored has the form ProtectSecret makes (it may still fail to
// open: tampered, or sealed with another key).
bool IsProtectedSecret(const std::string& stored);

// Seals plain into stored. False when no key can be read or made; stored is
// then left alone and why, when given, names the key file or its folder and
// the reason (the system's text where it failed).
bool ProtectSecret(const std::string& plain, std::string& stored, std::string* why = nullptr);

// Opens a stored form. False when it is not ours, tampered with, or the key
// is missing or not trusted; plain is then left alone and why, when given,
// says which (naming the key file when it is the key).
bool UnprotectSecret(const std::string& stored, std::string& plain, std::string* why = nullptr);

// $XDG_CONFIG_HOME/corvalink/secret.key, else ~/.config/corvalink/secret.key;
// empty when neither folder can be named.
std::string SecretKeyPath();

}  // namespace platform
