#include "install/payload_files.hpp"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include <zstd.h>
#include <zstd_errors.h>

#include "win/error.hpp"
#include "win/files.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

constexpr std::size_t kOutputSize = 65536;

struct FreeDStream {
  void operator()(ZSTD_DStream* stream) const noexcept { ZSTD_freeDStream(stream); }
};
using DStream = std::unique_ptr<ZSTD_DStream, FreeDStream>;

// The description for the "write" text.
std::string write_failure(const win::Written& written) {
  return written.stalled ? "failed to write whole buffer" : win::os_error_text(written.error);
}

}  // namespace

Status write_launcher_payload(const std::wstring& launcher_path, std::span<const std::uint8_t> payload) {
  const std::string path = win::to_utf8(launcher_path);

  const std::size_t input_size = ZSTD_DStreamInSize();
  auto input = std::make_unique_for_overwrite<std::uint8_t[]>(input_size);
  DStream stream(ZSTD_createDStream());
  if (!stream) return fail(std::string("zstd init: ") + ZSTD_getErrorString(ZSTD_error_memory_allocation));
  std::size_t code = ZSTD_initDStream(stream.get());
  // An empty dictionary: the payload is made without one, so none may be in use.
  if (!ZSTD_isError(code)) code = ZSTD_DCtx_loadDictionary(stream.get(), nullptr, 0);
  if (ZSTD_isError(code)) return fail(std::string("zstd init: ") + ZSTD_getErrorName(code));

  // Others may read, write or delete the launcher meanwhile: a scanner opening the new file must not
  // make the installation fail.
  win::UniqueFile file =
      win::create_file_for_writing(launcher_path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!file) return fail("create " + path + ": " + win::last_error_text());

  auto output = std::make_unique<std::uint8_t[]>(kOutputSize);  // zero-filled
  ZSTD_inBuffer in{input.get(), 0, 0};
  std::size_t consumed = 0;  // how much of the payload has been copied into `input`
  bool frame_ended = false;  // no frame has begun yet

  for (;;) {
    ZSTD_outBuffer out{output.get(), kOutputSize, 0};
    while (out.pos == 0) {
      if (in.pos == in.size && consumed < payload.size()) {
        const std::size_t slice = std::min(input_size, payload.size() - consumed);
        std::memcpy(input.get(), payload.data() + consumed, slice);
        consumed += slice;
        in = ZSTD_inBuffer{input.get(), slice, 0};
      }
      if (frame_ended) {
        if (in.pos == in.size) break;  // the payload ends with this frame
        // Another frame follows: the stream decodes as the concatenation of its frames.
        ZSTD_DCtx_reset(stream.get(), ZSTD_reset_session_only);
        frame_ended = false;
      }
      const std::size_t hint = ZSTD_decompressStream(stream.get(), &out, &in);
      if (ZSTD_isError(hint)) return fail("zstd decompress " + path + ": " + ZSTD_getErrorName(hint));
      if (hint == 0) {
        frame_ended = true;
      } else if (out.pos == 0 && in.pos == in.size && consumed == payload.size()) {
        break;  // used up inside a frame, with nothing left to flush
      }
    }
    if (out.pos == 0) {
      if (frame_ended) break;
      return fail("zstd decompress " + path + ": incomplete frame");
    }
    if (const win::Written written = win::write_all(file.get(), {output.get(), out.pos}); !written.ok()) {
      return fail("write " + path + ": " + write_failure(written));
    }
  }
  return {};
}

Status write_uninstaller(const std::wstring& uninstaller_path, std::span<const std::uint8_t> image) {
  const win::Written written =
      win::write_file(uninstaller_path, image, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!written.ok()) return fail("write " + win::to_utf8(uninstaller_path) + ": " + write_failure(written));
  return {};
}

}  // namespace kestrune::install
