// Allocation wrappers with an optional list of live blocks.
//
// The list is a plain vector under its own mutex; removals erase every record
// of the address in one pass. File texts are the callers' string literals and
// are kept as pointers, never copied.
#include "util/KoCoreMemory.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kocore {

std::atomic<bool> enable_memory_record{false};

namespace {

struct RecordList {
    std::mutex lock;
    std::vector<MemoryRecord> records;
};

// Never destroyed: blocks may be released while the process exits.
RecordList& recordList() {
    static auto* list = new RecordList;
    return *list;
}

bool isRecording() {
    return enable_memory_record.load(std::memory_order_relaxed);
}

}  // namespace

void* RecordMallocFunction(int size, const char* file, int line) {
    if (size <= 0) return nullptr;
    void* block = std::malloc(static_cast<std::size_t>(size));
    if (block && isRecording()) RecordMemory(block, size, file, line);
    return block;
}

void RecordFreeFunction(void* block) {
    if (!block) return;
    if (isRecording()) UnRecordMemory(block);
    std::free(block);
}

void* RecordNewFunction(void* block, int size, const char* file, int line) {
    if (block && isRecording()) RecordMemory(block, size, file, line);
    return block;
}

void RecordMemory(void* address, int size, const char* file, int line) {
    RecordList& list = recordList();
    std::lock_guard lock(list.lock);
    list.records.push_back({address, size, file, line});
}

void UnRecordMemory(const void* address) {
    RecordList& list = recordList();
    std::lock_guard lock(list.lock);
    std::erase_if(list.records, [&](const MemoryRecord& record) { return record.address == address; });
}

void DumpMemoryRecord() {}

std::vector<MemoryRecord> MemoryRecordSnapshot() {
    RecordList& list = recordList();
    std::lock_guard lock(list.lock);
    return list.records;
}

}  // namespace kocore
