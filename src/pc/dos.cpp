// The DOS object of the machine. Its services live beside this file, one group a file:
// paths and the current directory (dos_paths), file handles (dos_files), find-first and
// find-next (dos_find) and the console (dos_console).
#include "pc/dos_impl.h"

namespace pc {

Dos::Dos(DosEnvironment environment)
    : impl_(std::make_unique<Impl>(std::move(environment))) {}

Dos::~Dos() = default;

void Dos::setDiskSpace(long long bytes) { impl_->diskSpace = bytes < 0 ? -1 : bytes; }

}  // namespace pc
