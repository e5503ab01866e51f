#pragma once
// Validation of everything typed on kisslab's command line: numbers, module names, value lists,
// file names. Every function either returns a value that is safe to use or throws UsageError,
// whose text names the option (`what`, e.g. "--frames") and says what it accepts; kisslab turns
// a UsageError into exit code 2. Commands check every user value through these functions, so
// that all commands accept and refuse the same things.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kf::lab {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A finite decimal number ("1e-3", "-2.5"); empty text, trailing characters, nan and inf are
// refused.
double parse_finite(std::string_view text, std::string_view what);
// A finite number in [low, high].
double parse_in_range(std::string_view text, std::string_view what, double low, double high);
// A probability: a finite number in [0, 1].
double parse_probability(std::string_view text, std::string_view what);
// A duration in seconds: finite and not negative.
double parse_seconds(std::string_view text, std::string_view what);
// How a whole number may be written. Counts of things (frames, seeds, workers, bytes per call)
// take any decimal notation whose value is whole ("1e6", "2.5e3"); sizes, depths, ports and
// distances take digits only. Neither takes a sign.
enum class WholeForm { Count, Digits };
// The one reading of every whole number on the command line: a value in [low, high] written
// in `form`; anything else is refused, naming `what` and the range.
uint64_t parse_whole(std::string_view text, std::string_view what, uint64_t low, uint64_t high,
                     WholeForm form);
// Whole numbers "a,b,c", each read as parse_whole reads one.
std::vector<uint64_t> parse_whole_list(std::string_view text, std::string_view what, uint64_t low,
                                       uint64_t high, WholeForm form);
// A count in [low, high].
uint64_t parse_count(std::string_view text, std::string_view what, uint64_t low = 1,
                     uint64_t high = std::numeric_limits<uint64_t>::max());

// An interleaving depth as typed into a module's depth field: 0 to 65535.
inline constexpr int DEPTH_MAX = 65535;
int parse_depth(std::string_view text, std::string_view what);
// Depths from 2 to 64 interleave; for any other depth a note saying that it does not, else "".
std::string depth_note(int depth);
// Refuses a depth for a module that has no depth field.
void require_depth_field(const std::string &module, bool has_depth, std::optional<int> depth);

// One entry of a module list: "fecweave@8", "fecplain+flipcount", "none", "all" or a file. The
// chain is "NAME" or "NAME+METER" with non-empty parts; "@DEPTH" may end the entry.
struct ModuleSpec {
    std::string chain;
    std::optional<int> depth;
    std::string text; // the entry as given
};
ModuleSpec parse_module_spec(std::string_view text, std::string_view what);
// A comma-separated, non-empty list of entries without empty ones.
std::vector<ModuleSpec> parse_module_list(std::string_view text, std::string_view what);

// Values of a swept parameter: "a,b,c", or "lo..hi:n" for n values from lo to hi (at most
// VALUES_MAX), spaced evenly on a logarithmic scale (log = true, both ends positive) or a linear
// one. Each value, the ends of a range included, passes `check`, which throws UsageError for a
// value it refuses and returns the value otherwise.
inline constexpr uint64_t VALUES_MAX = 10000;
using ValueCheck = std::function<double(std::string_view text, std::string_view what)>;
std::vector<double> parse_value_list(std::string_view text, std::string_view what, bool log,
                                     const ValueCheck &check);

// A file name without a directory part: not empty, not "." or "..", no '/', '\\' or control
// characters.
std::string check_file_name(std::string_view text, std::string_view what);
// A path: not empty and without control characters.
std::string check_path(std::string_view text, std::string_view what);

} // namespace kf::lab
