#pragma once

// Text table rows (app/TextTable.h) the touch widgets show.
namespace WidgetText {
constexpr int Confirm = 121;
constexpr int Cancel = 124;
constexpr int Password = 125; // "Password:"
constexpr int Backspace = 157; // "BS"
constexpr int Capitals = 159; // "Capital": the caps key
constexpr int WrongPassword = 357; // "The password is wrong" (two lines)
constexpr int Symbols = 441; // "symbol": letters or punctuation
} // namespace WidgetText
