// The interpreter's cost per step and the compiler's speed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dospath.h"
#include "scene/vte.h"
#include "tools/scenec/compiler.h"

namespace {

struct Env : scene::SceneEnv {
  // Has to name the same drive letter that Steps maps with SetDrive.
  std::string DataDir() override { return "B:\\"; }
  uint32_t Flags() override { return flags; }
  uint32_t flags = 0;
};

struct Host : scene::SceneHost {
  void SceneEnd() override {}
};

// A script that loops without end over typical instructions.
const char* kLoop =
    "Bmp[1].Bmp \"A\", 0, 0\n"
    "Loop 0\n"
    "  BmpExist 1 -> $0\n"
    "  If $0 = \"TRUE\"\n    Bmp[1].MoveTo 10, 20, 0\n  Else\n    Refresh\n  EndIf\n"
    "  Bmp[1].MetrixLin 0.5, 100, 1, 10, 2\n"
    "EndLoop\n";

struct Trace : scene::SceneTrace {
  // The text is consumed without being written to a file, so the traced run measures the making of
  // the lines and not disk output.
  void Line(const std::string& t) override { benchmark::DoNotOptimize(t.data()); }
};

// Compiles kLoop to a file under LDE, maps drive B to that folder and lets the engine load the
// script by name. Only the Step calls are timed.
void Steps(benchmark::State& state) {
  std::string dir = (std::filesystem::temp_directory_path() / "tolmix-scene-bench").string();
  std::filesystem::create_directories(dir + "/LDE");
  scenec::CompileResult r = scenec::Compile(kLoop, "loop");
  std::ofstream(dir + "/LDE/LOOP", std::ios::binary)
      .write(reinterpret_cast<const char*>(r.bytes.data()), std::streamsize(r.bytes.size()));
  plat::SetDrive('B', dir);
  Env env;
  // Argument 1 sets 0x100, the kFlagTrace bit; argument 0 leaves all flags off.
  env.flags = state.range(0) ? 0x100 : 0;
  Host host;
  Trace trace;
  scene::Ports ports;
  ports.env = &env;
  ports.host = &host;
  ports.trace = &trace;
  TVTE vte;
  vte.Bind(ports);
  vte.Reset();
  vte.RunScript("LOOP", -1);
  // The script never ends, so there is no need to start it again however many steps are asked for.
  for (auto _ : state) vte.Step();
  state.SetItemsProcessed(state.iterations());
  plat::RemoveDrive('B');
  std::filesystem::remove_all(dir);
}
BENCHMARK(Steps)->Arg(0)->Arg(1)->ArgNames({"trace"});

void CompileAndDisassemble(benchmark::State& state) {
  std::string src;
  // 200 copies make the source long enough that fixed costs per call count for little.
  for (int k = 0; k < 200; ++k) src += kLoop;
  for (auto _ : state) {
    scenec::CompileResult r = scenec::Compile(src, "big");
    benchmark::DoNotOptimize(scenec::Disassemble(r.bytes));
  }
  // Counts source bytes only, although the time covers both compiling and disassembling.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(CompileAndDisassemble);

}  // namespace
