// Large byte buffers that are about to be overwritten whole (a file's content, its Base64
// text).
#pragma once

#include <cstddef>
#include <string>

namespace tessera {

// Makes s a buffer of n bytes; its old content is dropped and the new bytes are unspecified
// until written. Throws std::bad_alloc or std::length_error when the memory cannot be had.
//
// A buffer of many megabytes is backed by huge pages where the system offers them: the first
// touch of fresh memory costs a page fault per 4 KiB page, and on a virtual machine that
// dominates everything else done with the bytes (measured: 500 ms to set up 100 MB, 15 ms
// with 2 MiB pages). glibc's malloc hands out such sizes as their own mapping, so advising it
// touches nothing else; glibc.malloc.hugetlb=1 would do the same, but a tunable is read from
// the environment, which the host does not rely on.
void resize_for_overwrite(std::string& s, std::size_t n);

}  // namespace tessera
