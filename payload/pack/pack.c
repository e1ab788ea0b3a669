/* kestrune-pack IN OUT: compresses IN into OUT as the one zstd frame the setup program
 * carries: level 19, content size in the header, no checksum, no dictionary. Runs on the
 * build machine; the output depends only on the input and the pinned zstd sources, so two
 * builds carry the same bytes. Level 19 keeps the window at 8 MiB, which bounds what the
 * installer's decoder needs whatever the launcher's size. */
#include <stdio.h>
#include <stdlib.h>

#include <zstd.h>

static int fail(const char* what, const char* detail) {
  fprintf(stderr, "kestrune-pack: %s: %s\n", what, detail);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage", "kestrune-pack IN OUT");

  FILE* in = fopen(argv[1], "rb");
  if (in == NULL) return fail("cannot open", argv[1]);
  size_t capacity = 1 << 20, size = 0;
  unsigned char* data = malloc(capacity);
  for (;;) {
    if (data == NULL) return fail("out of memory", argv[1]);
    size += fread(data + size, 1, capacity - size, in);
    if (size < capacity) break;
    capacity *= 2;
    data = realloc(data, capacity);
  }
  if (ferror(in)) return fail("cannot read", argv[1]);
  fclose(in);

  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (cctx == NULL) return fail("out of memory", "compression context");
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, 19);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 0);
  const size_t bound = ZSTD_compressBound(size);
  unsigned char* packed = malloc(bound);
  if (packed == NULL) return fail("out of memory", argv[1]);
  const size_t packed_size = ZSTD_compress2(cctx, packed, bound, data, size);
  if (ZSTD_isError(packed_size)) return fail("zstd", ZSTD_getErrorName(packed_size));
  ZSTD_freeCCtx(cctx);

  FILE* out = fopen(argv[2], "wb");
  if (out == NULL) return fail("cannot create", argv[2]);
  if (fwrite(packed, 1, packed_size, out) != packed_size || fclose(out) != 0) return fail("cannot write", argv[2]);
  free(packed);
  free(data);
  return 0;
}
