#include "platform/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "platform/failure.h"
#include "platform/process.h"

namespace {

// A zlib inflate stream, ended on every way out.
class Inflater {
 public:
  explicit Inflater(const std::string& context) {
    int result = inflateInit2(&stream_, 16 + MAX_WBITS);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result != Z_OK) {
      throw Failure(context + ": gzip data cannot be inflated: " +
                    (stream_.msg ? stream_.msg : zError(result)));
    }
  }
  ~Inflater() { inflateEnd(&stream_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_ = {};
};

std::string inflateAll(std::string_view data, const std::string& context) {
  std::string out;
  if (data.empty()) return out;
  Inflater inflater(context);
  z_stream& z = inflater.stream();
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  char buffer[64 * 1024];
  // zInt is 32 bits: feed a very large body in slices.
  std::size_t remaining = data.size();
  for (;;) {
    // A small body can stand for a very large text: each chunk of output
    // gives a console interrupt its chance.
    throwIfInterrupted();
    if (z.avail_in == 0 && remaining > 0) {
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(remaining, 1u << 30));
      remaining -= z.avail_in;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    int result = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (result == Z_STREAM_END) {
      if (z.avail_in == 0 && remaining == 0) return out;
      inflateReset(&z);  // another member follows
    } else if (result == Z_BUF_ERROR && z.avail_in == 0 && remaining == 0) {
      throw Failure(context + ": gzip data cannot be inflated: unexpected end of data");
    } else if (result != Z_OK) {
      if (result == Z_MEM_ERROR) throw std::bad_alloc();
      throw Failure(context +
                    ": gzip data cannot be inflated: " + (z.msg ? z.msg : zError(result)));
    }
  }
}

}  // namespace

std::string inflateGzip(std::string_view data, const std::string& context) {
  return failingWhenOutOfMemory(context, "gzip data cannot be inflated",
                                [&] { return inflateAll(data, context); });
}
