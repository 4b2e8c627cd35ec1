#pragma once
// The program's data files, as the program names them: Windows-style paths
// relative to the working folder (the exchange file's default is absolute),
// resolved by engine/store/paths.h.

namespace tarsel {

// Data files of the engine, as the program names them.
namespace files {
inline constexpr const char* kWords = "Base\\Words.Dat";
inline constexpr const char* kQuestions = "Base\\W1.Dat";
inline constexpr const char* kStatements = "Base\\W2.Dat";
inline constexpr const char* kRepeat = "Base\\Povtor.Dat";
inline constexpr const char* kRude = "Base\\X.Dat";
inline constexpr const char* kLongPhrase = "Base\\BigString.Dat";
inline constexpr const char* kIdle = "Base\\Pause.Dat";
inline constexpr const char* kLog = "Base\\Log.Tarsel";
inline constexpr const char* kExchangeRead = "D:\\Txt.Dat";
}  // namespace files

}  // namespace tarsel
