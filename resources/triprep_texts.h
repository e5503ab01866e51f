#pragma once
// Name and log texts of the triple repetition plug-in.

namespace kf::triprep_texts {
inline constexpr char NAME[] = "Троекратный повтор битов";
inline constexpr char LOAD_LINE[] = "\\bЗагружено кодирование троекратным повторением";
inline constexpr char UNLOAD_LINE[] = "\\bКодирование троекратным повторением выгружено";
} // namespace kf::triprep_texts
