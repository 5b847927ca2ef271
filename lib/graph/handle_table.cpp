/*
 * Keeps a fixed-capacity array of record pointers with a parallel array of check numbers. Add
 * places records at the high-water mark until it reaches capacity, then scans from slot 0. Each
 * Add takes the next check number modulo 2048 and encodes it in the handle, so IndexOf refuses a
 * handle whose slot now holds another check. Remove clears a slot and may lower the mark;
 * TakeBackLatest also rewinds the check counter; Reset frees both arrays, which EnsureSlots
 * reallocates on the next Add.
 */
#include "handle_table.h"

#include <cstdlib>

// Capacity is clamped to 0..0xFFFF, e.g. 70000 becomes 65535, so every slot index fits the 16
// index bits and never reaches 0xFFFF.
HandleTable::HandleTable(int kind, int capacity)
    : kind_(kind), capacity_(capacity < 0 ? 0 : capacity > HANDLE_INDEX_LIMIT ? HANDLE_INDEX_LIMIT : capacity)
{
}

HandleTable::~HandleTable()
{
    std::free(records_);
    std::free(checks_);
}

// The slot arrays are allocated on first use: most kinds' tables stay empty
// in most programs.
bool HandleTable::EnsureSlots()
{
    if (records_) return true;
    records_ = static_cast<void **>(std::calloc(static_cast<size_t>(capacity_), sizeof(void *)));
    checks_ = static_cast<int *>(std::calloc(static_cast<size_t>(capacity_), sizeof(int)));
    if (records_ && checks_) return true;
    // Both arrays are dropped when one fails, so records_ being non-null always means checks_ is
    // too; IndexOf and RecordAt test only records_.
    std::free(records_);
    std::free(checks_);
    records_ = nullptr;
    checks_ = nullptr;
    return false;
}

int HandleTable::Add(void *record, int *index)
{
    if (!record || inUse_ >= capacity_ || !EnsureSlots()) return -1;
    int slot = highWater_;
    // With capacity 3, once slots 0-2 are filled the mark is 3; after slot 1 is removed, the next
    // Add scans from 0 and reuses slot 1.
    if (slot >= capacity_) {
        slot = 0;
        while (records_[slot]) ++slot; // a free slot exists: inUse_ < capacity_
    }
    records_[slot] = record;
    checks_[slot] = nextCheck_;
    nextCheck_ = (nextCheck_ + 1) % HANDLE_CHECK_LIMIT;
    ++inUse_;
    // The mark grows only when the record went at the mark; a reused lower slot leaves it
    // unchanged.
    if (slot == highWater_) ++highWater_;
    if (index) *index = slot;
    return MakeHandle(kind_, checks_[slot], slot);
}

int HandleTable::IndexOf(int handle) const
{
    // Valid handles are non-negative because kinds fit in bits 27-30, so bit 31 is never set.
    if (handle < 0 || HandleKindOf(handle) != kind_ || !records_) return -1;
    int slot = HandleIndexOf(handle);
    if (slot >= capacity_ || !records_[slot]) return -1;
    if (checks_[slot] != HandleCheckOf(handle)) return -1;
    return slot;
}

void *HandleTable::Find(int handle) const
{
    int slot = IndexOf(handle);
    return slot < 0 ? nullptr : records_[slot];
}

void *HandleTable::Remove(int handle)
{
    int slot = IndexOf(handle);
    if (slot < 0) return nullptr;
    void *record = records_[slot];
    records_[slot] = nullptr;
    --inUse_;
    // Example: slots 0 and 2 are used and the mark is 3. Removing slot 2 walks the mark down past
    // free slot 1 and stops at 1, above the occupied slot 0.
    if (slot + 1 == highWater_) {
        // The top slot left: the mark falls to one past the highest slot
        // still in use (0 when none is).
        int mark = slot;
        while (mark > 0 && !records_[mark - 1]) --mark;
        highWater_ = inUse_ == 0 ? 0 : mark;
    }
    return record;
}

void *HandleTable::TakeBackLatest(int handle)
{
    void *record = Remove(handle);
    int check = HandleCheckOf(handle);
    // The counter is rewound only when this handle's check is the one just issued: check 5 with
    // nextCheck_ 6 puts nextCheck_ back to 5.
    if (record && (check + 1) % HANDLE_CHECK_LIMIT == nextCheck_) nextCheck_ = check;
    return record;
}

int HandleTable::HandleOfRecord(const void *record) const
{
    if (!record || !records_) return -1;
    // No record lies at or above the mark, so the linear search stops there.
    for (int slot = 0; slot < highWater_ && slot < capacity_; ++slot) {
        if (records_[slot] == record) return MakeHandle(kind_, checks_[slot], slot);
    }
    return -1;
}

void *HandleTable::RecordAt(int index) const
{
    if (!records_ || index < 0 || index >= capacity_) return nullptr;
    return records_[index];
}

int HandleTable::HandleAt(int index) const
{
    if (!RecordAt(index)) return -1;
    return MakeHandle(kind_, checks_[index], index);
}

void HandleTable::Reset()
{
    std::free(records_);
    std::free(checks_);
    records_ = nullptr;
    checks_ = nullptr;
    inUse_ = 0;
    highWater_ = 0;
    nextCheck_ = 0;
}
