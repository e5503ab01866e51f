#pragma once
// Name and log texts of the Reed-Solomon plug-ins. The build defines KF_RS_T (2 or 1) and
// KF_FEC_INTERLEAVED (1 for the interleaving plug-in, 0 for the plain one).
#define KF_TEXT_NUMBER2(x) #x
#define KF_TEXT_NUMBER(x) KF_TEXT_NUMBER2(x)

namespace kf::fec_texts {
inline constexpr bool INTERLEAVED = KF_FEC_INTERLEAVED;
inline constexpr const char *NAME =
    INTERLEAVED ? "Код Рида-Соломона (15/" KF_TEXT_NUMBER(KF_RS_T) ") с перемежением"
                : "Код Рида-Соломона (15/" KF_TEXT_NUMBER(KF_RS_T) ")";
inline constexpr const char *LOAD_LINE =
    INTERLEAVED
        ? "\\bЗагружено кодирование Рида-Соломона (15/" KF_TEXT_NUMBER(KF_RS_T) ") с перемежением"
        : "\\bЗагружено кодирование Рида-Соломона (15/" KF_TEXT_NUMBER(KF_RS_T) ")";
inline constexpr char CORRECTED_LINE[] = "\\B> Исправлено кадровых ошибок: %lld";
inline constexpr char MISSED_LINE[] = "\\B> Пропущено кадровых ошибок: %lld";
inline constexpr const char *UNLOAD_LINE =
    INTERLEAVED ? "\\bКодирование Рида-Соломона с перемежением выгружено"
                : "\\bКодирование Рида-Соломона выгружено";
} // namespace kf::fec_texts
