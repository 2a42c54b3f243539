/*
 * Runs the editor's --batch commands without a window. RunBatchCommand looks up the command by
 * name in the BatchCommands table, parses the rest of argv against its spec and calls its function
 * with a BatchRun carrying the start folder, --quiet and --timings. Most commands load a map under
 * a FileLock through loadMap, change it through the same document and BrushController calls the
 * editor makes, and write it back through saveMap. Failures travel as exceptions: a UsageError
 * exits with 2 and prints the usage, a BatchError exits with 1, and a Ctrl+C noticed by
 * stopIfInterrupted exits with 130 before anything is saved.
 */
#include "app/batch_commands.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "camera/camera.h"
#include "camera/frustum.h"
#include "camera/lod_view.h"
#include "image/image.h"
#include "map/heightmap_io.h"
#include "map/map_document.h"
#include "map/map_files.h"
#include "map/scene_settings.h"
#include "props/file_lock.h"
#include "props/file_transaction.h"
#include "render/gl/resource_cache.h"
#include "shared/services.h"
#include "shared/string.h"
#include "terrain/heightfield.h"
#include "terrain/lod/terrain_lod.h"
#include "terrain/new_map_parameters.h"
#include "texturing/texture_layers.h"
#include "tools/brush.h"
#include "tools/brush_controller.h"

namespace {

// A failure found in the files a command works on (exit code 1); mistakes
// on the command line itself are UsageErrors (exit code 2).
struct BatchError {
    // Printed to stderr exactly as given, with no usage after it.
    std::string message;
};

// Ctrl+C: the work stops at the next step and nothing is saved. A second
// Ctrl+C ends the program at once; the map files are whole either way (a
// save cut short is completed or undone by the next command).
volatile std::sig_atomic_t g_interrupted = 0;

// Only writes the flag, which is all a handler may do with a sig_atomic_t. Putting back SIG_DFL is
// what lets a second Ctrl+C end the process at once.
void onInterrupt(int)
{
    g_interrupted = 1;
    std::signal(SIGINT, SIG_DFL);
}

// Thrown by stopIfInterrupted and caught only in RunBatchCommand.
struct Interrupted {};

void stopIfInterrupted()
{
    if (g_interrupted) throw Interrupted{};
}

// The progress line of work that takes longer than a second: "brush: 40 of
// 500 strokes (8%)" rewritten in place on stderr, then ended by a newline.
class BatchProgress {
public:
    // The total is a divisor in step; every caller passes a count from repetitions, which is at
    // least 1.
    BatchProgress(const char* command, int total, bool quiet) : m_command(command), m_total(total), m_quiet(quiet) {}
    // The closing newline is written only if a line was ever drawn, so later stderr output starts
    // on a fresh line.
    ~BatchProgress()
    {
        if (m_shown) std::fprintf(stderr, "\n");
    }
    BatchProgress(const BatchProgress&) = delete;
    BatchProgress& operator=(const BatchProgress&) = delete;

    // After step `done` of the total; throws Interrupted after Ctrl+C.
    void step(int done)
    {
        // The interrupt check comes before the quiet return, so Ctrl+C still stops a --quiet run
        // between strokes.
        stopIfInterrupted();
        if (m_quiet) return;
        const auto now = std::chrono::steady_clock::now();
        // Nothing shows during the first second after construction; after that the line is redrawn
        // at most every 200 ms. m_lastShown is read only once m_shown is set.
        if (now - m_start < std::chrono::seconds(1) || (m_shown && now - m_lastShown < std::chrono::milliseconds(200)))
            return;
        // The wide product before the integer division truncates the percentage: 40 of 500 gives
        // 4000 / 500 = 8.
        std::fprintf(stderr, "\r%s: %d of %d strokes (%d%%)", m_command, done, m_total,
                     static_cast<int>(100LL * done / m_total));
        std::fflush(stderr);
        m_shown = true;
        m_lastShown = now;
    }

private:
    const char* m_command;
    int m_total;
    bool m_quiet;
    bool m_shown = false;
    // The one-second delay counts from when the progress object is made, just before its phase
    // begins.
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastShown;
};

// Both throw, and the type alone picks the exit code: fail gives 1, misuse gives 2.
[[noreturn]] void fail(const std::string& message)
{
    throw BatchError{message};
}
[[noreturn]] void misuse(const std::string& message)
{
    throw UsageError{message};
}

// Paths on the command line are relative to where the user started the
// program; the editor itself changes folders while it loads and saves.
struct BatchRun {
    // Filled from current_path in RunBatchCommand; if that fails the error is ignored and the path
    // stays empty.
    std::filesystem::path startFolder;
    // --quiet: no success line and no progress line.
    bool quiet = false;
    // --timings: one line per phase on stderr, "load 412.3 ms".
    bool timings = false;

    // Runs one phase of the command and, with --timings, says how long it
    // took (wall time) once it is over. A phase that fails says nothing.
    template <class Work> void phase(const char* name, Work&& work) const
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        if (!timings) return;
        // Wall time in milliseconds as a double, printed with one decimal.
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "%s %.1f ms\n", name, took.count());
    }

    // With --timings, the steps of a phase that has its own (a map load or
    // save), after the phase's line: "  save: pictures 612.0 ms".
    void steps(const char* name, const PhaseTimes& times) const
    {
        if (!timings) return;
        for (const PhaseTimes::Entry& entry : times.entries()) {
            // An entry marked as a remark has no time of its own, so only its name is printed.
            if (entry.remark)
                std::fprintf(stderr, "  %s: %s\n", name, entry.name.c_str());
            else
                std::fprintf(stderr, "  %s: %s %.1f ms\n", name, entry.name.c_str(), entry.ms);
        }
    }

    // The one line a command prints when it succeeds.
    void report(const std::string& line) const
    {
        // --quiet holds back only this stdout line; errors and the --timings lines still go to
        // stderr.
        if (!quiet) std::printf("%s\n", line.c_str());
    }

    std::string absolute(const std::string& path) const
    {
        std::filesystem::path given(path);
        // The join is lexical only, so nothing on disk is read: from /home/u/x, "../maps/a.map"
        // becomes /home/u/maps/a.map.
        return given.is_absolute() ? given.string() : (startFolder / given).lexically_normal().string();
    }
};

// Member order matters. The document is built after the settings it takes by reference and by
// pointer, and destroyed before them. The lock is declared first, so it is destroyed last and
// outlives everything else.
struct OpenMap {
    // Held from the load to the end of the command, so no other writer can
    // save between our load and our save and have its edit overwritten.
    FileLock lock;
    LightAndFog lightAndFog;
    WaterSettings water;
    MapDocument document{lightAndFog, &water};
};

std::unique_ptr<OpenMap> loadMap(const BatchRun& run, const std::string& path,
                                 FileLock::Purpose purpose = FileLock::Purpose::Write)
{
    // Kept on the heap and handed out through the pointer, so the object never moves and the
    // document's reference to lightAndFog stays valid.
    auto map = std::make_unique<OpenMap>();
    // A missing map is not locked (its load fails); a lock file would be litter.
    std::error_code missing;
    // If exists reports an error it returns false, and the map is treated as missing.
    if (!std::filesystem::exists(run.absolute(path), missing)) purpose = FileLock::Purpose::Read;
    std::string lockMessage;
    // A lock that cannot be taken stops the command before anything is read.
    if (!map->lock.lock(run.absolute(path), purpose, &lockMessage)) fail(lockMessage);
    String error;
    run.phase("load", [&] {
        if (!map->document.Load(run.absolute(path).c_str(), &error)) fail(error.c_str());
    });
    run.steps("load", map->document.fileTimes());
    // A load that succeeds can still leave a message; it is printed as a warning and the command
    // goes on.
    if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
    return map;
}

void saveMap(const BatchRun& run, OpenMap& map, const std::string& path)
{
    // The last moment Ctrl+C can stop the command without changing a file.
    stopIfInterrupted();
    const std::string target = run.absolute(path);
    String error;
    run.phase("save", [&] {
        if (!map.document.Save(target.c_str(), &error)) fail(error.c_str());
    });
    run.steps("save", map.document.fileTimes());
    // The success line counts the files now on disk for the target and adds up their sizes.
    const std::vector<std::string> files = ExistingMapFiles(target);
    const int n = map.document.heightfield().size();
    run.report("Saved " + target + " (" + std::to_string(n) + " x " + std::to_string(n) + " map, " +
               std::to_string(files.size()) + " files, " + FormatFileSize(TotalFileSize(files)) + ")");
}

float number(const ParsedCommand& args, const char* option, const char* fallback)
{
    // The fallback string is parsed the same way as a user's value. A null fallback is passed only
    // where the option's presence was already checked (--y, --height).
    return ParseFloatArgument(args.value(option, fallback), option);
}

int repetitions(const ParsedCommand& args)
{
    int times = ParseIntArgument(args.value("--times", "1"), "--times");
    if (times < 1 || times > 100000) misuse("--times must be between 1 and 100000.");
    return times;
}

// The point X Z (arguments 2 and 3) on the map's ground.
Vec3 groundPoint(const Heightfield& field, const ParsedCommand& args)
{
    // This assumes the command's spec takes four arguments, as brush, paint-detail and paint-color
    // do.
    const float x = ParseFloatArgument(args.arguments[2].c_str(), "X");
    const float z = ParseFloatArgument(args.arguments[3].c_str(), "Z");
    const int last = field.size() - 1;
    // Both bounds are inclusive: on a 513 map, 512.0 is accepted and 512.5 is not. GetHeight is
    // called only after this check.
    if (x < 0.0f || z < 0.0f || x > static_cast<float>(last) || z > static_cast<float>(last))
        fail("The point " + args.arguments[2] + " " + args.arguments[3] + " is outside the map (0 to " +
             std::to_string(last) + ").");
    return {x, field.GetHeight(x, z), z};
}

int commandNew(const BatchRun& run, const ParsedCommand& args)
{
    NewMapParameters params;
    params.size = ParseIntArgument(args.value("--size", "513"), "--size");
    params.divisions = ParseIntArgument(args.value("--divisions", "0"), "--divisions");
    params.colorMapSize = ParseIntArgument(args.value("--colormap", "512"), "--colormap");
    params.detailMapSize = ParseIntArgument(args.value("--detailmap", "512"), "--detailmap");
    params.lightMapSize = ParseIntArgument(args.value("--lightmap", "512"), "--lightmap");
    params.detailCount = ParseIntArgument(args.value("--details", "4"), "--details");
    params.colorLightmap = args.has("--rgb-lightmap");
    // The values are checked only after all of them are parsed, so the first bad option is
    // reported as a usage error.
    if (params.detailCount != 4 && params.detailCount != 8) misuse("--details must be 4 or 8.");
    if (params.divisions < 0 || params.divisions > 2) misuse("--divisions must be 0, 1 or 2.");
    // size & (size - 1) is zero only for a power of two: 1024 & 1023 = 0 passes, while 1000 & 999
    // = 992 is refused.
    for (int size : {params.colorMapSize, params.detailMapSize, params.lightMapSize})
        if (size < 128 || size > 4096 || (size & (size - 1)) != 0)
            misuse("Layer sizes (--colormap, --detailmap, --lightmap) must be 128, 256, 512, 1024, 2048 or 4096.");

    const std::string target = run.absolute(args.arguments[0]);
    std::error_code missing;
    // An error from is_regular_file counts as no file, so only an existing regular file needs
    // --force.
    if (std::filesystem::is_regular_file(target, missing) && !args.has("--force"))
        fail("The map " + target + " already exists; give --force to replace it.");

    OpenMap map;
    String error;
    run.phase("new", [&] {
        if (!map.document.NewMap(params, &error)) fail(error.c_str());
    });
    // As in the editor, where the fog follows the default far plane.
    map.lightAndFog.fogEnd = Frustum().farDistance - Frustum::kFogEndBeforeFar;
    saveMap(run, map, args.arguments[0]);
    return 0;
}

int commandInfo(const BatchRun& run, const ParsedCommand& args)
{
    // Read lock: info never saves.
    auto map = loadMap(run, args.arguments[0], FileLock::Purpose::Read);
    std::printf("%s\n", map->document.infoText().c_str());
    return 0;
}

int commandImportHeightmap(const BatchRun& run, const ParsedCommand& args)
{
    // The picture path is resolved before loading, from the start folder like every other path.
    const std::string picture = run.absolute(args.arguments[1]);
    auto map = loadMap(run, args.arguments[0]);
    String error;
    run.phase("import", [&] {
        // A failed import throws before saveMap, so the map's files stay as they were.
        if (!map->document.heightfield().ImportHeightmap(picture.c_str(), &error))
            fail("Could not import " + picture + ": " + error.c_str());
    });
    saveMap(run, *map, args.arguments[0]);
    return 0;
}

int commandExportHeightmap(const BatchRun& run, const ParsedCommand& args)
{
    const std::string target = run.absolute(args.arguments[1]);
    // A non-empty owner means the target is one of a map's own pictures. It is refused before any
    // map is loaded.
    const std::string owner = MapOwningFile(target);
    if (!owner.empty())
        fail("Will not export into " + target + ": it is a picture of the map " + owner + ". Choose another name.");
    // Read lock, since the map itself is not written.
    auto map = loadMap(run, args.arguments[0], FileLock::Purpose::Read);
    String error;
    run.phase("export", [&] {
        if (!ExportHeightmap(map->document.heightfield(), target.c_str(), &error)) fail(error.c_str());
    });
    run.report("Exported " + target + " (" + HeightmapExportKind(target.c_str()) + ", " +
               FormatFileSize(TotalFileSize({target})) + ")");
    return 0;
}

// Reads a stroke path: one application per line, "X Z" or "X Z AMOUNT"
// (the amount otherwise fallback); blank lines and lines starting with '#'
// are skipped.
void readStrokePath(const std::string& file, float fallback, std::vector<Vec3>& path, std::vector<float>& amounts)
{
    FILE* in = std::fopen(file.c_str(), "r");
    if (!in) fail("Could not read the stroke path " + file + ".");
    char line[512];
    int number = 0;
    while (std::fgets(line, sizeof line, in)) {
        ++number;
        // Leading spaces and tabs are skipped first, so an indented '#' line or a line of blanks
        // is also passed over.
        const char* text = line + std::strspn(line, " \t");
        if (*text == '#' || *text == '\n' || *text == '\r' || *text == '\0') continue;
        float x = 0.0f;
        float z = 0.0f;
        float a = fallback;
        char extra = 0;
        // sscanf gives the number of fields read. 2 is X Z with the fallback amount, and 3 is X Z
        // AMOUNT. 4 means text follows and is refused, as is anything under 2. isfinite also turns
        // away inf and nan.
        const int read = std::sscanf(text, "%f %f %f %c", &x, &z, &a, &extra);
        if (read < 2 || read > 3 || !std::isfinite(x) || !std::isfinite(z) || !std::isfinite(a)) {
            // The file is closed by hand because fail never returns.
            std::fclose(in);
            fail("Line " + std::to_string(number) + " of the stroke path " + file +
                 " is not \"X Z\" or \"X Z AMOUNT\".");
        }
        // Y is left at 0; callers take the ground height at X Z when they use the point.
        path.push_back({x, 0.0f, z});
        amounts.push_back(a);
    }
    std::fclose(in);
}

// Each repetition is one stroke of the editor's brush: the tool applied at
// X Z (and, for push and ramp, dragged through the --to points), then the
// button released, which lays a ramp and relights the changed ground.
int commandBrush(const BatchRun& run, const ParsedCommand& args)
{
    TerraformTool tool;
    if (!TerraformToolByName(args.arguments[1].c_str(), tool))
        misuse("Unknown tool \"" + args.arguments[1] +
               "\"; use raise, lower, level, grab, smooth, erode, push, ramp or point.");
    BrushSettings brush;
    brush.radius = number(args, "--radius", "20");
    brush.softness = number(args, "--softness", "1");
    brush.strength = number(args, "--strength", "0.5");
    const int times = repetitions(args);
    // The negated test also turns away NaN, which a plain radius <= 0 would let through.
    if (!(brush.radius > 0.0f)) misuse("--radius must be positive.");
    if (brush.softness < 0.0f || brush.softness > 1.0f) misuse("--softness must be between 0 and 1.");
    // Raise and lower take the amount as a size; push drags as the editor
    // does for its strength unless told otherwise.
    float amount = number(args, "--amount", "1");
    // Only the magnitude is kept, because the tool sets the direction: --amount -2 with lower
    // still lowers by 2.
    if (tool == TerraformTool::Raise || tool == TerraformTool::Lower) amount = std::fabs(amount);
    if (tool == TerraformTool::Push && !args.has("--amount")) amount = PushAmount(brush);

    std::vector<Vec3> path;
    // The --to values arrive as one flat list and are read in X Z pairs. A trailing odd value is
    // never read.
    if (auto found = args.options.find("--to"); found != args.options.end())
        for (size_t i = 0; i + 1 < found->second.size(); i += 2)
            path.push_back({ParseFloatArgument(found->second[i].c_str(), "--to X2"), 0.0f,
                            ParseFloatArgument(found->second[i + 1].c_str(), "--to Z2")});
    // Applications after the first, with their own amounts: a stroke as the
    // editor's --stroke-log wrote it.
    std::vector<float> amounts(path.size(), amount);
    if (const char* file = args.value("--path")) {
        // path and amounts are still empty here, so the file's points are the only applications
        // after the first.
        if (!path.empty()) misuse("--path and --to cannot be combined.");
        readStrokePath(run.absolute(file), amount, path, amounts);
        // The file's amounts get the same treatment as --amount for raise and lower.
        if (tool == TerraformTool::Raise || tool == TerraformTool::Lower)
            for (float& each : amounts)
                each = std::fabs(each);
    } else {
        // These point-count rules apply only without --path; a path file replaces them.
        if (tool == TerraformTool::Push && path.empty()) misuse("Push needs at least one --to X2 Z2.");
        if (tool == TerraformTool::Ramp && path.size() != 1) misuse("Ramp needs exactly one --to X2 Z2.");
        if (!path.empty() && tool != TerraformTool::Push && tool != TerraformTool::Ramp)
            misuse("--to is for push and ramp only.");
    }
    if (args.has("--y") && tool != TerraformTool::Level) misuse("--y is for level only.");
    const bool levelToY = args.has("--y");
    // The null fallback is safe because --y is read only when it was given.
    const float levelY = levelToY ? number(args, "--y", nullptr) : 0.0f;

    // The map is loaded only after every option check, so a usage mistake never locks or reads it.
    auto map = loadMap(run, args.arguments[0]);
    Heightfield& field = map->document.heightfield();
    const Vec3 start = groundPoint(field, args);
    BrushController brushes;
    brushes.setTarget(&field, &map->document.layers(), nullptr);
    SeedBrushRandomness();
    BatchProgress progress("brush", times, run.quiet);
    run.phase("brush", [&] {
        for (int i = 0; i < times; ++i) {
            // Called before each stroke, so Ctrl+C stops between strokes, never inside one. Its
            // throw skips saveMap, and the files are left unchanged.
            progress.step(i);
            brushes.beginTerraform(tool, brush);
            // The ground is sampled again on each repetition, because earlier strokes have moved
            // it.
            Vec3 p = {start.x, field.GetHeight(start.x, start.z), start.z};
            // --y replaces the height of the first application only; the --to and --path points
            // keep their ground height.
            if (levelToY) p.y = levelY;
            brushes.applyTerraform(p, amount);
            for (size_t k = 0; k < path.size(); ++k) {
                const Vec3& q = path[k];
                const int last = field.size() - 1;
                // The path points are checked inside the stroke. A bad one fails after earlier
                // applications changed the map in memory, but before any save.
                if (q.x < 0.0f || q.z < 0.0f || q.x > static_cast<float>(last) || q.z > static_cast<float>(last))
                    fail("The point " + std::to_string(q.x) + " " + std::to_string(q.z) + " is outside the map (0 to " +
                         std::to_string(last) + ").");
                brushes.applyTerraform({q.x, field.GetHeight(q.x, q.z), q.z}, amounts[k]);
            }
            brushes.endTerraform();
        }
    });
    saveMap(run, *map, args.arguments[0]);
    return 0;
}

// The brush record both paint commands fill, as the paint panels leave it.
BrushSettings paintBrush(const ParsedCommand& args)
{
    BrushSettings brush;
    brush.radius = number(args, "--radius", "20");
    brush.softness = number(args, "--softness", "1");
    brush.noise = number(args, "--noise", "0");
    brush.scale = number(args, "--scale", "1");
    if (!(brush.radius > 0.0f)) misuse("--radius must be positive.");
    if (brush.softness < 0.0f || brush.softness > 1.0f) misuse("--softness must be between 0 and 1.");
    if (brush.noise < 0.0f || brush.noise > 1.0f) misuse("--noise must be between 0 and 1.");
    if (!(brush.scale > 0.0f)) misuse("--scale must be positive.");
    // --height-range is checked first, so it is refused on its own rather than ignored.
    if (args.has("--height-range") && !args.has("--height")) misuse("--height-range needs --height.");
    if (args.has("--height")) {
        brush.heightEnabled = true;
        brush.height = number(args, "--height", nullptr);
        // The range defaults to 10 and is read only when --height turns the height limit on.
        brush.heightRange = number(args, "--height-range", "10");
        if (!(brush.heightRange > 0.0f)) misuse("--height-range must be positive.");
    }
    if (const char* slopes = args.value("--slopes")) {
        // strspn counts the leading characters drawn from "01": "0101" gives 4 and passes, while
        // "01x1" gives 2 and is refused. Digit i stands for 0, 25, 50 and 75 degrees in turn.
        if (std::strlen(slopes) != 4 || std::strspn(slopes, "01") != 4)
            misuse(std::string("--slopes takes four 0 or 1 digits for 0, 25, 50 and 75 degrees, not \"") + slopes +
                   "\".");
        for (int i = 0; i < 4; ++i)
            brush.slopeButtons[i] = slopes[i] == '1';
    }
    return brush;
}

// The applications of one paint stroke: X Z with the amount, then, with
// --path, each point of the file with its own amount (a stroke as the
// editor's --stroke-log wrote it).
struct PaintPath {
    std::vector<Vec3> points;
    std::vector<float> amounts;
};

PaintPath paintPath(const BatchRun& run, const Heightfield& field, const ParsedCommand& args, float amount)
{
    PaintPath stroke;
    // The command-line point comes first, with --amount; the file's points follow with their own
    // amounts.
    stroke.points.push_back(groundPoint(field, args));
    stroke.amounts.push_back(amount);
    if (const char* file = args.value("--path")) {
        std::vector<Vec3> path;
        std::vector<float> amounts;
        readStrokePath(run.absolute(file), amount, path, amounts);
        // Unlike brush, every path point is checked before any paint is laid.
        const int last = field.size() - 1;
        for (size_t k = 0; k < path.size(); ++k) {
            const Vec3& q = path[k];
            if (q.x < 0.0f || q.z < 0.0f || q.x > static_cast<float>(last) || q.z > static_cast<float>(last))
                fail("The point " + std::to_string(q.x) + " " + std::to_string(q.z) + " is outside the map (0 to " +
                     std::to_string(last) + ").");
            stroke.points.push_back({q.x, field.GetHeight(q.x, q.z), q.z});
            stroke.amounts.push_back(amounts[k]);
        }
    }
    return stroke;
}

int commandPaintDetail(const BatchRun& run, const ParsedCommand& args)
{
    // SLOT is counted from 1 on the command line and becomes slot - 1 for the brush. It is checked
    // only after loading, because the limit is the map's detailCount.
    const int slot = ParseIntArgument(args.arguments[1].c_str(), "SLOT");
    BrushSettings brush = paintBrush(args);
    const float amount = number(args, "--amount", "1");
    const int times = repetitions(args);
    auto map = loadMap(run, args.arguments[0]);
    TextureLayers& layers = map->document.layers();
    if (slot < 1 || slot > layers.detailCount)
        fail("SLOT must be 1 to " + std::to_string(layers.detailCount) + " on this map, not " + args.arguments[1] +
             ".");
    // The brush's scale is the slot's tiling: unless given, the map's own.
    if (!args.has("--scale")) brush.scale = layers.detailScales[slot - 1];
    Heightfield& field = map->document.heightfield();
    const PaintPath stroke = paintPath(run, field, args, amount);
    BrushController brushes;
    brushes.setTarget(&field, &layers, nullptr);
    SeedBrushRandomness();
    BatchProgress progress("paint-detail", times, run.quiet);
    run.phase("paint", [&] {
        for (int i = 0; i < times; ++i) {
            progress.step(i);
            brushes.beginDetail(slot - 1, brush);
            for (size_t k = 0; k < stroke.points.size(); ++k)
                brushes.applyPaint(stroke.points[k], stroke.amounts[k]);
            brushes.endPaint();
        }
    });
    saveMap(run, *map, args.arguments[0]);
    return 0;
}

int commandPaintColour(const BatchRun& run, const ParsedCommand& args)
{
    const std::string& hex = args.arguments[1];
    // Exactly eight hex digits always fit in 32 bits: FFFFFFFF is 4294967295. For example,
    // 80FF0000 is alpha 0x80 with full red.
    if (hex.size() != 8 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        misuse("The colour must be eight hexadecimal digits AARRGGBB, not \"" + hex + "\".");
    const auto argb = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    const BrushSettings brush = paintBrush(args);
    const float amount = number(args, "--amount", "1");
    const int times = repetitions(args);
    Image picture;
    // The texture is read before the map is loaded, so a bad picture fails without taking the
    // map's lock.
    if (const char* texture = args.value("--texture")) {
        const std::string path = run.absolute(texture);
        run.phase("texture", [&] {
            if (!picture.Load(path.c_str())) fail("Could not read the paint texture " + path + ".");
        });
        if (picture.m_compressedFormat != 0) fail("Cannot paint with the compressed picture " + path + ".");
    }
    auto map = loadMap(run, args.arguments[0]);
    Heightfield& field = map->document.heightfield();
    const PaintPath stroke = paintPath(run, field, args, amount);
    BrushController brushes;
    brushes.setTarget(&field, &map->document.layers(), nullptr);
    SeedBrushRandomness();
    BatchProgress progress("paint-color", times, run.quiet);
    run.phase("paint", [&] {
        for (int i = 0; i < times; ++i) {
            progress.step(i);
            // With no --texture the picture has no data, and a null pointer is passed instead.
            brushes.beginColour(argb, brush, picture.m_data ? &picture : nullptr);
            for (size_t k = 0; k < stroke.points.size(); ++k)
                brushes.applyPaint(stroke.points[k], stroke.amounts[k]);
            brushes.endPaint();
        }
    });
    saveMap(run, *map, args.arguments[0]);
    return 0;
}

// As the lighting panel's "Generate Entire Lightmap" followed by a save.
int commandLightmap(const BatchRun& run, const ParsedCommand& args)
{
    auto map = loadMap(run, args.arguments[0]);
    BrushController brushes;
    brushes.setTarget(&map->document.heightfield(), &map->document.layers(), nullptr);
    // Shadows are on unless --no-shadows is given.
    run.phase("lightmap", [&] { brushes.generateEntireLightmap(!args.has("--no-shadows")); });
    saveMap(run, *map, args.arguments[0]);
    return 0;
}

// Three numbers after `option` (X Y Z).
Vec3 pointOption(const ParsedCommand& args, const char* option)
{
    auto found = args.options.find(option);
    // The option must be present with exactly three words; anything else is a usage error.
    if (found == args.options.end() || found->second.size() != 3) misuse(std::string(option) + " X Y Z is needed.");
    const std::vector<std::string>& words = found->second;
    return {ParseFloatArgument(words[0].c_str(), option), ParseFloatArgument(words[1].c_str(), option),
            ParseFloatArgument(words[2].c_str(), option)};
}

// The level of detail the editor would draw for a camera at --eye looking
// at --look, written as an OBJ mesh: every emitted vertex (with its
// geomorphed height) and every triangle of its strips and fans.
int commandLodMesh(const BatchRun& run, const ParsedCommand& args)
{
    const Vec3 eye = pointOption(args, "--eye");
    const Vec3 look = pointOption(args, "--look");
    const Vec3 toLook = look - eye;
    // Refuses an eye equal to the look point, since the direction would have no length; the
    // negated test also turns away NaN.
    if (!(Dot(toLook, toLook) > 0.0f)) misuse("--look must be a point other than --eye.");
    const int setting = ParseIntArgument(args.value("--lod", "8"), "--lod");
    if (setting < TerrainLod::kMinSetting || setting > TerrainLod::kMaxSetting)
        misuse("--lod must be between " + std::to_string(TerrainLod::kMinSetting) + " and " +
               std::to_string(TerrainLod::kMaxSetting) + ".");
    int width = 640;
    int height = 480;
    if (auto found = args.options.find("--size"); found != args.options.end()) {
        width = ParseIntArgument(found->second[0].c_str(), "--size W");
        height = ParseIntArgument(found->second[1].c_str(), "--size H");
        if (width < 1 || height < 1 || width > 16384 || height > 16384)
            misuse("--size takes a width and height from 1 to 16384 pixels.");
    }
    const std::string target = run.absolute(args.arguments[1]);
    // Read lock: the map is only looked at, and the mesh goes to a separate file.
    auto map = loadMap(run, args.arguments[0], FileLock::Purpose::Read);

    Camera camera;
    camera.position = eye;
    camera.SetProjection(width, height);
    // The position is set before LookAt, which aims from it at the look point.
    camera.LookAt(look, {0.0f, 1.0f, 0.0f});
    TerrainLod& lod = map->document.heightfield().lod();
    run.phase("lod", [&] {
        lod.SetLodDistance(setting);
        lod.UpdateVisibleArea(LodViewOf(camera));
    });

    long triangles = 0;
    run.phase("write", [&] {
        FileTransaction files;
        // The mesh is written to the path stage returns, and commit is asked to put it in place
        // only after the whole write worked.
        const std::string staged = files.stage(target);
        FILE* file = std::fopen(staged.c_str(), "wb");
        if (!file) fail("Could not open " + target + " for writing.");
        std::fputs("# terrain level of detail\ng terrain\n", file);
        for (const Vec3& v : lod.vertices())
            std::fprintf(file, "v %.4f %.4f %.4f\n", double(v.x), double(v.y), double(v.z));
        ForEachLodTriangle(lod, [&](int a, int b, int c) {
            // OBJ counts vertices from 1, so vertex 0 is written as 1.
            std::fprintf(file, "f %d %d %d\n", a + 1, b + 1, c + 1);
            ++triangles;
        });
        // The flush and the error flag catch buffered writes that failed. fclose is always called,
        // and a failed flush keeps ok false whatever fclose returns.
        bool ok = std::fflush(file) == 0 && !std::ferror(file);
        ok = std::fclose(file) == 0 && ok;
        if (!ok) files.fail(target);
        if (!ok || !files.commit()) fail("Could not write " + target + " (disk full?).");
    });
    std::printf("strips %d fan-spans %d fans %d vertices %d triangles %ld\n", lod.stripCount(), lod.fanCount(),
                static_cast<int>(lod.drawRanges().size()) - lod.stripCount(), lod.lodVertexCount(), triangles);
    return 0;
}

struct BatchCommand {
    CommandSpec spec;
    int (*run)(const BatchRun& run, const ParsedCommand& args);
};

// Shared by both paint commands; paint-color adds --texture through withTexture.
const std::vector<OptionSpec> kPaintOptions = {
    {"--radius", "R"},       {"--softness", "S"},  {"--amount", "A"}, {"--noise", "N"}, {"--height", "H"},
    {"--height-range", "R"}, {"--slopes", "0101"}, {"--scale", "S"},  {"--times", "N"}, {"--path", "FILE"},
};

// Takes the list by value, so kPaintOptions itself is left as it is.
std::vector<OptionSpec> withTexture(std::vector<OptionSpec> options)
{
    options.push_back({"--texture", "PICTURE"});
    return options;
}

// Every command may be told to print nothing when it succeeds, and to say
// how long each of its phases took.
std::vector<BatchCommand> withCommonOptions(std::vector<BatchCommand> commands)
{
    for (BatchCommand& command : commands) {
        // Both are added as flags with no value word, read back with has in RunBatchCommand.
        command.spec.options.push_back({"--quiet", "", 0});
        command.spec.options.push_back({"--timings", "", 0});
    }
    return commands;
}

// One entry per command, in the order the usage lists them.
const std::vector<BatchCommand>& BatchCommands()
{
    // Built once, on the first call. The number after each usage is how many arguments the command
    // takes. For example, brush's 4 covers MAP TOOL X Z, and groundPoint reads X and Z from
    // positions 2 and 3.
    static const std::vector<BatchCommand> commands = withCommonOptions({
        {{"new",
          "OUT.map",
          1,
          "one output file",
          {{"--size", "N"},
           {"--divisions", "D"},
           {"--colormap", "S"},
           {"--detailmap", "S"},
           {"--lightmap", "S"},
           {"--details", "4|8"},
           {"--rgb-lightmap", "", 0},
           {"--force", "", 0}},
          "creates and saves a new flat map"},
         commandNew},
        {{"info", "MAP", 1, "one map", {}, "prints the map's \"Map Info\" text"}, commandInfo},
        {{"import-heightmap", "MAP PICTURE", 2, "a map and a picture", {}, "replaces the heights from a picture"},
         commandImportHeightmap},
        {{"export-heightmap",
          "MAP OUT.png|OUT.tga|OUT.obj",
          2,
          "a map and a target file",
          {},
          "writes the heights as a picture or an OBJ mesh"},
         commandExportHeightmap},
        {{"brush",
          "MAP TOOL X Z",
          4,
          "a map, a tool and a point",
          {{"--y", "H"},
           {"--radius", "R"},
           {"--softness", "S"},
           {"--amount", "A"},
           {"--strength", "S"},
           {"--to", "X2 Z2", 2, true},
           {"--path", "FILE"},
           {"--times", "N"}},
          "one stroke of a terraform tool: raise, lower, level, grab, smooth, erode, push, ramp or point"},
         commandBrush},
        {{"paint-detail", "MAP SLOT X Z", 4, "a map, a slot and a point", kPaintOptions,
          "paints a detail texture as the detail tool does"},
         commandPaintDetail},
        {{"paint-color", "MAP AARRGGBB X Z", 4, "a map, a colour and a point", withTexture(kPaintOptions),
          "paints the colour map as the colour tool does"},
         commandPaintColour},
        {{"lightmap", "MAP", 1, "one map", {{"--no-shadows", "", 0}}, "regenerates the whole lightmap"},
         commandLightmap},
        {{"lod-mesh",
          "MAP OUT.obj",
          2,
          "a map and an output file",
          {{"--eye", "X Y Z", 3}, {"--look", "X Y Z", 3}, {"--lod", "L"}, {"--size", "W H", 2}},
          "writes the triangles the view from --eye towards --look would draw, as an OBJ mesh"},
         commandLodMesh},
    });
    return commands;
}

// The command's usage after lead, continuation lines under its first
// argument, then what it does, indented by helpIndent.
void printCommandUsage(FILE* out, const CommandSpec& spec, const char* lead, const char* helpIndent)
{
    const std::string pad(std::strlen(lead), ' ');
    // Wrapping is narrowed by the lead's width so the lines still end at 88 columns: with a lead
    // of two spaces, UsageText wraps at 86.
    std::string usage = UsageText(spec, 88 - static_cast<int>(pad.size()));
    // After each newline the pad is inserted, which puts continuation lines under the text after
    // the lead; the pad has no newline, so the search goes on past it.
    for (size_t at = usage.find('\n'); at != std::string::npos; at = usage.find('\n', at + 1))
        usage.insert(at + 1, pad);
    std::fprintf(out, "%s%s\n%s%s\n", lead, usage.c_str(), helpIndent, spec.help);
}

} // namespace

// The pointers point into the static table and stay valid until the program ends.
std::vector<const CommandSpec*> BatchCommandSpecs()
{
    std::vector<const CommandSpec*> specs;
    for (const BatchCommand& command : BatchCommands())
        specs.push_back(&command.spec);
    return specs;
}

void PrintBatchUsage(FILE* out)
{
    std::fprintf(out, "usage: glebora --batch COMMAND ARGUMENTS [OPTIONS]\n");
    for (const BatchCommand& command : BatchCommands())
        printCommandUsage(out, command.spec, "  ", "      ");
}

int RunBatchCommand(int argc, char** argv)
{
    // argv starts at the command's name; the options before --batch are not part of it.
    if (argc < 1) {
        std::fprintf(stderr, "Which batch command? None was given.\n");
        PrintBatchUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[0], "--help") == 0) {
        PrintBatchUsage(stdout);
        return 0;
    }
    const BatchCommand* command = nullptr;
    for (const BatchCommand& candidate : BatchCommands())
        if (std::strcmp(argv[0], candidate.spec.name) == 0) command = &candidate;
    if (!command) {
        std::fprintf(stderr, "Unknown batch command \"%s\".\n", argv[0]);
        PrintBatchUsage(stderr);
        return 2;
    }
    // Pictures only, no GL: the default detail textures and the textures a
    // map names load (and are named in the map) as in the editor.
    ResourceCache textures;
    // A copy of the active services with only the material textures swapped; the scope keeps it in
    // place until RunBatchCommand returns.
    Services services = ActiveServices();
    services.materialTextures = &textures;
    ServicesScope texturesInUse(services);
    BatchRun run;
    std::error_code ignored;
    run.startFolder = std::filesystem::current_path(ignored);
    try {
        // argv + 1 skips the command's name, so the parser sees only its arguments.
        const ParsedCommand args = ParseCommand(command->spec, argc - 1, argv + 1);
        if (args.helpRequested) {
            printCommandUsage(stdout, command->spec, "usage: glebora --batch ", "  ");
            return 0;
        }
        run.quiet = args.has("--quiet");
        run.timings = args.has("--timings");
        // The handler goes in only once parsing has worked and no help was asked for. Ctrl+C
        // during the usage output ends the program at once.
        std::signal(SIGINT, onInterrupt);
        return command->run(run, args);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "%s\n", Sentence(error.message).c_str());
        printCommandUsage(stderr, command->spec, "usage: glebora --batch ", "  ");
        return 2;
    } catch (const BatchError& error) {
        std::fprintf(stderr, "%s\n", error.message.c_str());
        return 1;
    } catch (const Interrupted&) {
        std::fprintf(stderr, "Stopped by Ctrl+C; the map files were not changed.\n");
        // 130 is the shell's usual code for a program ended by SIGINT (128 + 2).
        return 130;
    }
}
