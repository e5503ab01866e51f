#pragma once
// Name and log texts of the bit error statistics plug-in.

namespace kf::flipcount_texts {
inline constexpr char NAME[] = "Статистика ошибок";
inline constexpr char LOAD_LINE[] = "\\bЗагружен подсчет статистики ошибок";
inline constexpr char TOTAL_LINE[] = "\\B> Всего получено бит: %lld";
inline constexpr char ERRORS_LINE[] = "\\B> Ошибочных бит: %lld";
inline constexpr char RATIO_LINE[] = "\\B> Вероятность ошибки: %-.5lg";
inline constexpr char UNLOAD_LINE[] = "\\bПодсчет статистики ошибок выгружен";
} // namespace kf::flipcount_texts
