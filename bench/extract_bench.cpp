// How fast, and in how little memory, the installer writes the launcher out of its payload.
//
//   bench-extract compare ZSTD_EXE WORK_DIR PAYLOAD.zst...  the report
//   bench-extract extract PAYLOAD.zst OUT                   one extraction (a timed child)
//   bench-extract memory PAYLOAD.zst OUT                    one extraction with its memory sampled
//
// Both tools run the same way: as child processes under the same system, timed from here
// from creation to exit. Their speeds are compared on the difference between two payloads,
// where starting a process and everything else that does not grow with the payload cancel.
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "install/payload_files.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace {

using kestrune::win::to_utf8;

// A file mapped read-only, as the setup program's own resources are.
class Mapped {
 public:
  explicit Mapped(const std::wstring& path) {
    kestrune::win::UniqueFile file(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.get(), &size)) return;
    kestrune::win::UniqueHandle mapping(::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) return;
    view_ = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view_ != nullptr) size_ = static_cast<std::size_t>(size.QuadPart);
  }
  ~Mapped() {
    if (view_ != nullptr) ::UnmapViewOfFile(view_);
  }
  Mapped(const Mapped&) = delete;
  Mapped& operator=(const Mapped&) = delete;
  std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(view_), size_}; }
  explicit operator bool() const { return view_ != nullptr; }

 private:
  void* view_ = nullptr;
  std::size_t size_ = 0;
};

double now() {
  static const double frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
  }();
  LARGE_INTEGER t;
  ::QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / frequency;
}

std::uint64_t file_size(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

std::wstring own_path() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path;
}

int extract(const std::wstring& payload, const std::wstring& out) {
  const Mapped mapped(payload);
  if (!mapped) return 2;
  const kestrune::Status written = kestrune::install::write_launcher_payload(out, mapped.bytes());
  if (!written) std::fprintf(stderr, "%s\n", written.error().c_str());
  return written ? 0 : 1;
}

// Private memory (the commit charge; Wine counts resident anonymous memory) is sampled while
// the extraction runs, because Wine reports only its current value (on Windows
// PeakPagefileUsage would do). The peak working set is a true peak on both, and includes the
// pages of the mapped payload that were read.
int memory(const std::wstring& payload, const std::wstring& out) {
  const Mapped mapped(payload);
  if (!mapped) return 2;
  const auto sample = [] {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof(counters));
    return counters;
  };
  const PROCESS_MEMORY_COUNTERS_EX before = sample();
  std::atomic<bool> done{false};
  std::atomic<SIZE_T> peak_private{before.PagefileUsage};
  std::thread sampler([&] {
    while (!done) {
      const SIZE_T current = sample().PagefileUsage;
      if (current > peak_private) peak_private = current;
      ::Sleep(1);
    }
  });
  const kestrune::Status written = kestrune::install::write_launcher_payload(out, mapped.bytes());
  done = true;
  sampler.join();
  const PROCESS_MEMORY_COUNTERS_EX after = sample();
  std::printf("%llu %llu %llu %llu\n", static_cast<unsigned long long>(before.PagefileUsage),
              static_cast<unsigned long long>(peak_private.load()),
              static_cast<unsigned long long>(before.PeakWorkingSetSize),
              static_cast<unsigned long long>(std::max(after.PeakWorkingSetSize, before.PeakWorkingSetSize)));
  return written ? 0 : 1;
}

// Runs a program to its end; the seconds it took, or a negative number when it failed.
double run(const std::wstring& program, std::wstring line, std::string* output = nullptr) {
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr, write_end = nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (output != nullptr) {
    ::CreatePipe(&read_end, &write_end, &inherit, 0);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  }
  PROCESS_INFORMATION info{};
  const double start = now();
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, output != nullptr, CREATE_NO_WINDOW, nullptr,
                        nullptr, &startup, &info)) {
    return -1;
  }
  if (write_end != nullptr) ::CloseHandle(write_end);
  if (output != nullptr) {
    char buffer[512];
    DWORD got = 0;
    while (::ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) output->append(buffer, got);
    ::CloseHandle(read_end);
  }
  ::WaitForSingleObject(info.hProcess, INFINITE);
  const double seconds = now() - start;
  DWORD code = 1;
  ::GetExitCodeProcess(info.hProcess, &code);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return code == 0 ? seconds : -1;
}

std::wstring quoted(const std::wstring& s) { return L"\"" + s + L"\""; }

std::string mib(double bytes) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f MiB", bytes / 1048576.0);
  return text;
}

int compare(const std::wstring& zstd, const std::wstring& work, std::span<wchar_t*> payloads) {
  const std::wstring self = own_path();
  const std::wstring ours_out = work + L"\\kestrune.out", zstd_out = work + L"\\zstd.out";
  // An empty frame: what remains of a child's time on it is starting and ending a process.
  const std::wstring empty = work + L"\\empty.zst";
  {
    const unsigned char frame[] = {0x28, 0xB5, 0x2F, 0xFD, 0x20, 0x00, 0x01, 0x00, 0x00};
    kestrune::win::UniqueFile file(::CreateFileW(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    ::WriteFile(file.get(), frame, sizeof(frame), &written, nullptr);
  }
  const auto ours = [&](const std::wstring& in) {
    return run(self, quoted(self) + L" extract " + quoted(in) + L" " + quoted(ours_out));
  };
  const auto theirs = [&](const std::wstring& in) {
    return run(zstd, quoted(zstd) + L" -d -q -f " + quoted(in) + L" -o " + quoted(zstd_out));
  };
  // zstd as it comes writes on a thread of its own while it decodes; the installer writes each
  // piece before it decodes the next. Without that thread zstd works the installer's way.
  const auto sequential = [&](const std::wstring& in) {
    return run(zstd, quoted(zstd) + L" -d -q -f --no-asyncio " + quoted(in) + L" -o " + quoted(zstd_out));
  };

  // The fastest of several rounds: the machine is shared, and anything else running can only
  // make a round slower.
  double ours_base = 1e9, zstd_base = 1e9;
  for (int i = 0; i < 15; ++i) {
    ours_base = std::min(ours_base, ours(empty));
    zstd_base = std::min(zstd_base, theirs(empty));
  }
  std::printf("starting and ending the process on an empty frame: kestrune %.1f ms, zstd %.1f ms\n\n", ours_base * 1e3,
              zstd_base * 1e3);
  std::printf("%-26s %10s %10s | %-21s | %-21s | %-21s | %-21s\n", "payload (best of n)", "decoded", "compressed",
              "kestrune in-process", "kestrune process", "zstd process", "zstd --no-asyncio");

  struct Row {
    double decoded, inproc, child, tool, tool_sequential;
  };
  std::vector<Row> rows;
  for (wchar_t* payload : payloads) {
    const std::wstring in = payload;
    const Mapped mapped(in);
    if (!mapped) {
      std::fprintf(stderr, "cannot map %s\n", to_utf8(in).c_str());
      return 2;
    }
    const int rounds = mapped.bytes().size() > 10'000'000 ? 9 : 21;
    Row row{0, 1e9, 1e9, 1e9, 1e9};
    for (int i = 0; i < rounds; ++i) {
      const double start = now();
      const kestrune::Status written = kestrune::install::write_launcher_payload(ours_out, mapped.bytes());
      row.inproc = std::min(row.inproc, now() - start);
      const double ours_time = ours(in), zstd_time = theirs(in), sequential_time = sequential(in);
      if (!written || ours_time < 0 || zstd_time < 0 || sequential_time < 0) {
        std::fprintf(stderr, "an extraction failed\n");
        return 1;
      }
      row.child = std::min(row.child, ours_time);
      row.tool = std::min(row.tool, zstd_time);
      row.tool_sequential = std::min(row.tool_sequential, sequential_time);
    }
    row.decoded = static_cast<double>(file_size(ours_out));
    if (file_size(zstd_out) != file_size(ours_out)) std::fprintf(stderr, "the two outputs differ in size\n");
    const auto cell = [&](double seconds) {
      char text[48];
      std::snprintf(text, sizeof(text), "%7.1f ms %5.0f MB/s", seconds * 1e3, row.decoded / seconds / 1e6);
      return std::string(text);
    };
    const std::string name = to_utf8(in.substr(in.find_last_of(L"\\/") + 1)) + " (n=" + std::to_string(rounds) + ")";
    std::printf("%-26s %10.0f %10zu | %-21s | %-21s | %-21s | %-21s\n", name.c_str(), row.decoded,
                mapped.bytes().size(), cell(row.inproc).c_str(), cell(row.child).c_str(), cell(row.tool).c_str(),
                cell(row.tool_sequential).c_str());
    rows.push_back(row);
  }
  // Between two payloads everything that does not grow with the payload cancels out: process
  // start, file creation, the decoder's set-up. What remains is decoding and writing.
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const double bytes = rows[i].decoded - rows[0].decoded;
    const auto speed = [&](double Row::*column) { return bytes / (rows[i].*column - rows[0].*column); };
    const double ours_speed = speed(&Row::child), zstd_speed = speed(&Row::tool);
    const double sequential_speed = speed(&Row::tool_sequential);
    std::printf(
        "\nspeed on the %.1f MB that payload %zu adds to payload 1: kestrune %.0f MB/s, zstd %.0f MB/s "
        "(ratio %.2f), zstd --no-asyncio %.0f MB/s (ratio %.2f)\n",
        bytes / 1e6, i + 1, ours_speed / 1e6, zstd_speed / 1e6, ours_speed / zstd_speed, sequential_speed / 1e6,
        ours_speed / sequential_speed);
  }

  std::printf("\nmemory of one extraction in a process of its own (private: sampled every ms):\n");
  for (wchar_t* payload : payloads) {
    std::string line;
    if (run(self, quoted(self) + L" memory " + quoted(payload) + L" " + quoted(ours_out), &line) < 0) return 1;
    unsigned long long before = 0, peak = 0, ws_before = 0, ws_peak = 0;
    std::sscanf(line.c_str(), "%llu %llu %llu %llu", &before, &peak, &ws_before, &ws_peak);
    const std::wstring in = payload;
    const std::string name = to_utf8(in.substr(in.find_last_of(L"\\/") + 1));
    std::printf("%-24s decoded %s: private %s -> peak %s (+%s); working set peak %s -> %s\n", name.c_str(),
                mib(static_cast<double>(file_size(ours_out))).c_str(), mib(static_cast<double>(before)).c_str(),
                mib(static_cast<double>(peak)).c_str(), mib(static_cast<double>(peak - before)).c_str(),
                mib(static_cast<double>(ws_before)).c_str(), mib(static_cast<double>(ws_peak)).c_str());
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"extract" && argc == 4) return extract(argv[2], argv[3]);
  if (mode == L"memory" && argc == 4) return memory(argv[2], argv[3]);
  if (mode == L"compare" && argc >= 5) return compare(argv[2], argv[3], std::span(argv + 4, argv + argc));
  std::fprintf(stderr, "usage: bench-extract compare ZSTD_EXE WORK_DIR PAYLOAD.zst... | extract|memory PAYLOAD OUT\n");
  return 2;
}
