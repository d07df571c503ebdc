#pragma once
// The device settings the game keeps, a format shared by every scene.

namespace game::prefs {

inline constexpr const char* kTraining = "Training";  // "" or "true"
inline constexpr const char* kEmail = "email";
inline constexpr const char* kPassword = "password";  // protected credential storage only
inline constexpr const char* kFederated = "Federated";
inline constexpr const char* kFireButton = "FireButton";      // "left", "right", "both"
inline constexpr const char* kMovState = "MovState";          // "buttons", "joystick"
inline constexpr const char* kTakeRequests = "TakeRequests";  // int: 0 accept, 1 refuse
inline constexpr const char* kMenuSound = "MenuSound";        // "True", "False"
inline constexpr const char* kMasterVolume = "MasterVolume";  // float 0..1
inline constexpr const char* kFirstMail = "FirstMail";        // int
inline constexpr const char* kSecondMail = "SecondMail";      // int
inline constexpr const char* kNickName = "NickName";
inline constexpr const char* kPlaneFire = "plane_fire";  // int, present once delivered
// The computer's level in the offline battle: "cadet", "pilot" (also when
// absent), "ace", "legend".
inline constexpr const char* kDifficulty = "Difficulty";

}  // namespace game::prefs
