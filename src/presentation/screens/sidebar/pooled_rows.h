// A list's rows held in fixed-size chunks that never move, with the list's
// order kept as pointers into them. A list that grows adds a chunk and moves
// no row; an insertion or removal shifts pointers, not rows; a row that
// leaves gives its slot back for the next one, so a list built again over
// the same rows writes into memory it already has instead of faulting in a
// fresh buffer. The chunks are kept for the life of the list: it holds room
// for the most rows it ever had.
#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

template<typename T, std::size_t ChunkRows = 256>
class PooledRows {
public:
    // Random access over the rows in list order.
    template<bool Const>
    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iterator() = default;
        explicit Iterator(T* const* at) : at_(at) {}
        operator Iterator<true>() const { return Iterator<true>(at_); }

        reference operator*() const { return **at_; }
        pointer operator->() const { return *at_; }
        reference operator[](difference_type n) const { return *at_[n]; }
        Iterator& operator++() { ++at_; return *this; }
        Iterator operator++(int) { Iterator was = *this; ++at_; return was; }
        Iterator& operator--() { --at_; return *this; }
        Iterator operator--(int) { Iterator was = *this; --at_; return was; }
        Iterator& operator+=(difference_type n) { at_ += n; return *this; }
        Iterator& operator-=(difference_type n) { at_ -= n; return *this; }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) { return a.at_ - b.at_; }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.at_ == b.at_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.at_ <=> b.at_; }

    private:
        T* const* at_ = nullptr;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;

    static constexpr std::size_t kChunkRows = ChunkRows;

    PooledRows() = default;
    PooledRows(const PooledRows&) = delete;
    PooledRows& operator=(const PooledRows&) = delete;

    std::size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    T& operator[](std::size_t i) { return *order_[i]; }
    const T& operator[](std::size_t i) const { return *order_[i]; }
    T& front() { return *order_.front(); }
    const T& front() const { return *order_.front(); }
    T& back() { return *order_.back(); }
    const T& back() const { return *order_.back(); }
    iterator begin() { return iterator(order_.data()); }
    iterator end() { return iterator(order_.data() + order_.size()); }
    const_iterator begin() const { return const_iterator(order_.data()); }
    const_iterator end() const { return const_iterator(order_.data() + order_.size()); }

    // Slots for this many rows (in use or free).
    std::size_t capacity() const { return chunks_.size() * ChunkRows; }

    // A free slot holding a default row: one a row left, else one of a new chunk.
    T* acquire()
    {
        if (free_.empty()) {
            auto chunk = std::make_unique<T[]>(ChunkRows);
            // Taken from the back: a new chunk fills in address order.
            for (std::size_t k = ChunkRows; k > 0; --k) {
                free_.push_back(&chunk[k - 1]);
            }
            chunks_.push_back(std::move(chunk));
        }
        T* slot = free_.back();
        free_.pop_back();
        return slot;
    }
    // The slot is emptied (what the row held goes now) and kept for another row.
    void release(T* slot)
    {
        *slot = T{};
        free_.push_back(slot);
    }

    // The slots in list order, to rearrange in place: each slot in it comes
    // from acquire() and stands once; a slot taken out goes to release().
    std::vector<T*>& order() { return order_; }
    const std::vector<T*>& order() const { return order_; }

    // Inserts `count` rows at `at`, moved from rowAt(0) .. rowAt(count - 1).
    template<typename RowAt>
    void insert(std::size_t at, std::size_t count, RowAt rowAt)
    {
        std::vector<T*> taken;
        taken.reserve(count);
        for (std::size_t k = 0; k < count; ++k) {
            T* slot = acquire();
            *slot = std::move(rowAt(k));
            taken.push_back(slot);
        }
        order_.insert(order_.begin() + std::ptrdiff_t(at), taken.begin(), taken.end());
    }
    // Removes the rows [from, to).
    void erase(std::size_t from, std::size_t to)
    {
        for (std::size_t i = from; i < to; ++i) {
            release(order_[i]);
        }
        order_.erase(order_.begin() + std::ptrdiff_t(from), order_.begin() + std::ptrdiff_t(to));
    }
    void clear() { erase(0, order_.size()); }

private:
    std::vector<std::unique_ptr<T[]>> chunks_;
    std::vector<T*> free_;
    std::vector<T*> order_;
};

}  // namespace corvane
