// The program asks with new (std::nothrow) for the memory it can go on without,
// and for the storage it must refuse a run without. The C++ library's own
// nothrow form calls the throwing one and catches what it throws; but a throw
// needs memory too, and where the heap has none left even for that (a process
// that barely had room to start), the library ends the process in
// std::terminate. These forms ask malloc, which answers with a null pointer.
// What they return is released by the library's operator delete, which frees
// what its operator new took from malloc.

#include <cstdlib>
#include <new>

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
