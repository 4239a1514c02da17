// The core's allocation wrappers and their optional record of live blocks.
//
// Recording is off unless enable_memory_record is switched on (nothing in the
// client does that; it is a debugging aid). Records live in one process-wide
// list under its own mutex, so every function is safe from any thread.
//
// Thread affinity: any thread; the record list has a mutex of its own.
#pragma once

#include <atomic>
#include <vector>

namespace kocore {

// Whether allocations are recorded; off at start.
extern std::atomic<bool> enable_memory_record;

// One recorded block: where it was allocated, for leak hunting.
struct MemoryRecord {
    const void* address;
    int size;          // bytes
    const char* file;  // caller's source path with its leading part cut; not owned
    int line;
};

// A new block of size bytes (std::malloc), recorded while recording is on;
// nullptr for a size of 0 or less or when memory runs out.
void* RecordMallocFunction(int size, const char* file, int line);
// Releases a block of RecordMallocFunction (nullptr is ignored) and, while
// recording is on, removes every record of its address.
void RecordFreeFunction(void* block);
// Records a block allocated elsewhere (while recording is on) and returns it.
void* RecordNewFunction(void* block, int size, const char* file, int line);
// Adds a record, whatever the switch says.
void RecordMemory(void* address, int size, const char* file, int line);
// Removes every record of address.
void UnRecordMemory(const void* address);
// Does nothing; kept for the callers that ask for a dump.
void DumpMemoryRecord();
// A copy of the current records, oldest first.
std::vector<MemoryRecord> MemoryRecordSnapshot();

}  // namespace kocore
