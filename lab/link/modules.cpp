/*
 * Turns module names from the command line into loadable files and facts about what each module
 * does to a frame. A name is first mapped to a path; the module there is then loaded once, its
 * hooks decide whether it is a coder or a meter, and a coder is fed short frames so that its code
 * can be told from the lengths that come back. Chain parsing runs this probe on each side of the
 * '+' and refuses a meter in front or a coder behind. The table of known modules is the one source
 * for names, paths and error texts.
 */
#include "lab/link/modules.h"
#include "host/fecweave_depth.h"

#include "lab/channel/frames.h"
#include "lab/link/station.h"
#include "module_loader.h"

#include <filesystem>
#include <vector>

namespace kf::lab {
namespace {

struct KnownModule {
    const char *name;
    const char *file; // relative to the distribution directory, without the suffix
};

// Two entries share the file stem "fecweave" and differ only by directory, so a stem alone does
// not tell them apart.
constexpr KnownModule KNOWN[] = {
    {"fecweave", "fecweave"}, {"fecweave-15-1", "15-1/fecweave"}, {"fecplain", "fecplain"},
    {"triprep", "triprep"},   {"flipcount", "flipcount"},
};

// Matches coded lengths of frames of 1 to 40 bytes against the shapes the formulas know.
CodeShape shape_from_lengths(const std::vector<int> &coded) {
    // Index i holds the coded length of a frame of i + 1 bytes; one mismatch rules the shape out.
    auto matches = [&](const CodeShape &shape) {
        for (size_t i = 0; i < coded.size(); ++i)
            if (coded_length(shape, static_cast<int>(i) + 1) != coded[i])
                return false;
        return true;
    };
    CodeShape shape;
    shape.kind = CodeShape::Kind::Triple;
    if (matches(shape))
        return shape;
    shape.kind = CodeShape::Kind::None;
    if (matches(shape))
        return shape;
    shape.kind = CodeShape::Kind::ReedSolomon;
    // Each corrected symbol costs two of the 15 nibbles: t = 1 leaves 13 for data, t = 2 leaves
    // 11, t = 7 leaves 1.
    for (int t = 1; t <= 7; ++t) {
        shape.rs_t = t;
        shape.rs_data_nibbles = 15 - 2 * t;
        if (matches(shape))
            return shape;
    }
    // No formula fits, so the default shape goes back; the probe still succeeds.
    return CodeShape{};
}

} // namespace

const std::vector<std::string> &known_module_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto &m : KNOWN)
            v.emplace_back(m.name);
        return v;
    }();
    return names;
}

std::optional<std::string> module_path(const std::string &dist_dir, const std::string &name) {
    if (name == "none")
        return std::nullopt;
    for (const auto &m : KNOWN)
        if (name == m.name)
            return dist_dir + "/" + m.file + platform::module_file_suffix();
    // An unknown name comes back unchanged, which is how probe_module recognises a module given by
    // file.
    return name;
}

bool probe_module(const std::string &dist_dir, const std::string &name, ModuleRef &ref,
                  std::string &error) {
    ref = ModuleRef{};
    ref.name = name;
    const auto path = module_path(dist_dir, name);
    if (!path) {
        ref.shape.kind = CodeShape::Kind::None;
        ref.display_name = "no coding";
        return true;
    }
    ref.path = *path;
    // With an error code the check gives false for an unreadable path instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ref.path, ec)) {
        bool known = false;
        for (const auto &m : KNOWN)
            known = known || name == m.name;
        error = known ? "module '" + name + "' is not built: no file " + ref.path
                      : "'" + name + "' is neither a module name (" +
                            [] {
                                std::string list;
                                for (const auto &m : KNOWN)
                                    list += std::string(m.name) + ", ";
                                return list + "none";
                            }() +
                            ") nor a module file";
        return false;
    }
    const bool named_by_file = ref.path == name;
    if (named_by_file)
        ref.name = std::filesystem::path(ref.path).stem().string();
    std::unique_ptr<host::ModuleHost> station = host::ModuleHost::load(ref.path, error);
    if (!station)
        return false;
    const PluginDescriptor &d = station->descriptor();
    ref.display_name = station_name_utf8(*station);
    // A frame hook alone makes a meter, both stream hooks make a coder; the two checks below turn
    // away everything else before init() runs.
    ref.meter = d.rx_frame_hook != nullptr;
    const bool streams = d.rx_stream_hook != nullptr && d.tx_stream_hook != nullptr;
    if (!ref.meter && !streams) {
        error = ref.path + " has neither both stream hooks nor a frame hook";
        return false;
    }
    if (ref.meter && streams) {
        error =
            ref.path + " has both stream hooks and a frame hook; kisslab drives one or the other";
        return false;
    }
    station->init();
    if (streams) {
        // The call both tells whether a depth field exists and sets it to 0, so it must come
        // before the lengths are measured.
        ref.has_depth = host::set_fecweave_depth(*station, 0);
        std::vector<int> coded;
        Rng rng(1);
        uint8_t frame[64], stream[kiss_escaped_room(64)];
        for (int n = 1; n <= 40; ++n) {
            // make_frame is used from two bytes up; the one-byte frame is filled by hand.
            if (n >= 2)
                make_frame(rng, frame, static_cast<size_t>(n));
            else
                frame[0] = 0x41;
            const size_t len = kiss_escape(frame, static_cast<size_t>(n), stream);
            int32_t out_len = 0;
            const uint8_t *out = station->tx(stream, static_cast<int32_t>(len), out_len);
            // The extra byte keeps the buffer non-empty when the module gives nothing back.
            std::vector<uint8_t> coded_frame(static_cast<size_t>(out_len) + 1);
            const KissScan scan =
                kiss_unescape_first(out, static_cast<size_t>(out_len), coded_frame.data());
            // Anything but exactly one frame is recorded as -1, keeping the later lengths at their
            // index.
            coded.push_back(scan.frames == 1 ? static_cast<int>(scan.first_length) : -1);
        }
        ref.shape = shape_from_lengths(coded);
    } else {
        ref.shape.kind = CodeShape::Kind::None;
    }
    station->close();
    // The one-error build of fecweave bears the same file name as the two-error build.
    if (named_by_file && ref.name == "fecweave" && ref.shape.kind == CodeShape::Kind::ReedSolomon &&
        ref.shape.rs_t == 1)
        ref.name = "fecweave-15-1";
    return true;
}

std::string Chain::name() const {
    if (!meter)
        return codec.name;
    // "none+flipcount" is therefore named "flipcount", the same as the meter given alone.
    return codec.shape.kind == CodeShape::Kind::None && codec.path.empty()
               ? meter->name
               : codec.name + "+" + meter->name;
}

bool resolve_chain(const std::string &dist_dir, const std::string &text, Chain &chain,
                   std::string &error) {
    chain = Chain{};
    const auto plus = text.find('+');
    // Without a '+', plus is npos and substr takes the whole text.
    const std::string first = text.substr(0, plus);
    ModuleRef ref;
    if (!probe_module(dist_dir, first, ref, error))
        return false;
    if (plus == std::string::npos) {
        if (ref.meter) {
            // The result can be ignored, since "none" returns before anything that can fail.
            probe_module(dist_dir, "none", chain.codec, error);
            chain.meter = ref;
        } else {
            chain.codec = ref;
        }
        return true;
    }
    if (ref.meter) {
        error = "'" + first + "' counts bit errors; it goes last in a chain (e.g. fecplain+" +
                first + ")";
        return false;
    }
    chain.codec = ref;
    ModuleRef meter;
    if (!probe_module(dist_dir, text.substr(plus + 1), meter, error))
        return false;
    // This also refuses "fecplain+none", because "none" probes well but is no meter.
    if (!meter.meter) {
        error = "'" + meter.name + "' has no frame hook; only a bit error meter can follow '+'";
        return false;
    }
    chain.meter = meter;
    return true;
}

} // namespace kf::lab
