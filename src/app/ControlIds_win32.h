// Identifiers of the main window's controls, shared with the end-to-end driver.
#pragma once

namespace pk::ids {

inline constexpr wchar_t kMainWindowClass[] = L"Tevalon#Trainee";
inline constexpr wchar_t kOwnerWindowClass[] = L"Tevalon#TraineeApp";

inline constexpr int kImage1 = 100;
inline constexpr int kLabel1 = 101;
inline constexpr int kLbxUASystem = 102;
inline constexpr int kCbxHiRes = 103;
inline constexpr int kBtnMake = 104;
inline constexpr int kLabel2 = 105;
inline constexpr int kCmbSample = 106;
inline constexpr int kBtnRun = 107;
inline constexpr int kSttInfo = 108;

}  // namespace pk::ids
