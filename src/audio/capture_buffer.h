// SPDX-License-Identifier: GPL-3.0-or-later
// A capture as it grows: fixed-size chunks, so that adding a sample under the sound lock
// never moves what was already captured (a single vector would copy the whole capture each
// time it grows). Taken whole when the capture ends, one chunk at a time, so the samples
// are never held twice; a live view shares the newest chunks instead of copying them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace veltrano {

// The newest samples of a capture, shared rather than copied, for a job to read away from
// the sound lock: the capture only ever writes past them, so they never change.
class CaptureTail {
public:
    std::uint64_t size() const { return size_; }
    // The samples, oldest first, into `out`, whose room is reused.
    void copyTo(std::vector<float>& out) const {
        out.resize(static_cast<std::size_t>(size_));
        std::size_t from = first_;
        std::size_t o = 0;
        for (const std::shared_ptr<const std::vector<float>>& chunk : chunks_) {
            if (o == out.size()) break;
            // data(), not size(): the capture may be appending to this chunk meanwhile.
            const std::size_t take = std::min(kChunk - from, out.size() - o);
            std::copy_n(chunk->data() + from, take, out.begin() + static_cast<std::ptrdiff_t>(o));
            o += take;
            from = 0;
        }
    }

private:
    friend class CaptureBuffer;
    static constexpr std::size_t kChunk = std::size_t{1} << 18;
    std::vector<std::shared_ptr<const std::vector<float>>> chunks_;
    std::size_t first_ = 0;  // into the first chunk
    std::uint64_t size_ = 0;
};

class CaptureBuffer {
public:
    // One megabyte of floats: an hour at 48000 Hz is about 660 chunks.
    static constexpr std::size_t kChunkSamples = CaptureTail::kChunk;

    CaptureBuffer() = default;
    // Moved, never copied: a copy would write into the chunks of the original.
    CaptureBuffer(const CaptureBuffer&) = delete;
    CaptureBuffer& operator=(const CaptureBuffer&) = delete;
    CaptureBuffer(CaptureBuffer&&) noexcept = default;
    CaptureBuffer& operator=(CaptureBuffer&&) noexcept = default;

    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    float operator[](std::uint64_t i) const {
        return (*chunks_[static_cast<std::size_t>(i / kChunkSamples)])[static_cast<std::size_t>(i % kChunkSamples)];
    }

    // Throws std::bad_alloc when a new chunk does not fit; what was captured stays.
    void push(float x) { append(&x, 1); }
    // `count` samples at once, a chunk's run at a time. Throws std::bad_alloc when a new
    // chunk does not fit; what was appended before it stays.
    void append(const float* x, std::size_t count) {
        while (count > 0) {
            if (size_ % kChunkSamples == 0) {
                chunks_.reserve(chunks_.size() + 1);
                chunks_.push_back(std::make_shared<std::vector<float>>());
                chunks_.back()->reserve(kChunkSamples);
            }
            std::vector<float>& chunk = *chunks_.back();
            const std::size_t take = std::min(count, kChunkSamples - chunk.size());
            chunk.insert(chunk.end(), x, x + take);
            size_ += take;
            x += take;
            count -= take;
        }
    }
    // The last `count` samples (all of them when there are fewer), oldest first, into `out`,
    // whose room is reused: live views copy the newest input under the sound lock each time.
    void copyTail(std::uint64_t count, std::vector<float>& out) const {
        const std::uint64_t n = count < size_ ? count : size_;
        out.resize(static_cast<std::size_t>(n));
        std::uint64_t i = size_ - n;
        std::size_t o = 0;
        while (o < out.size()) {
            const std::vector<float>& chunk = *chunks_[static_cast<std::size_t>(i / kChunkSamples)];
            const auto from = static_cast<std::size_t>(i % kChunkSamples);
            const std::size_t take = std::min(chunk.size() - from, out.size() - o);
            std::copy_n(chunk.begin() + static_cast<std::ptrdiff_t>(from), take, out.begin() + static_cast<std::ptrdiff_t>(o));
            o += take;
            i += take;
        }
    }

    // The last `count` samples (all of them when there are fewer), shared: under the sound
    // lock this costs a reference per chunk, however long the window.
    CaptureTail tail(std::uint64_t count) const {
        CaptureTail t;
        t.size_ = count < size_ ? count : size_;
        const std::uint64_t start = size_ - t.size_;
        t.first_ = static_cast<std::size_t>(start % kChunkSamples);
        if (t.size_ == 0) return t;
        const auto firstChunk = static_cast<std::size_t>(start / kChunkSamples);
        t.chunks_.assign(chunks_.begin() + static_cast<std::ptrdiff_t>(firstChunk), chunks_.end());
        return t;
    }

    // Every sample in order, in one vector; the buffer is left empty and each chunk is
    // freed as soon as it is copied. Throws std::bad_alloc, leaving the buffer whole.
    std::vector<float> take() {
        std::vector<float> all;
        all.reserve(static_cast<std::size_t>(size_));
        for (std::shared_ptr<std::vector<float>>& chunk : chunks_) {
            all.insert(all.end(), chunk->begin(), chunk->end());
            chunk.reset();
        }
        clear();
        return all;
    }

    // A live reading keeps only its newest samples: whole chunks before the last `keep` are
    // let go (a tail a job still reads keeps its own reference to them).
    void keepNewest(std::uint64_t keep) {
        std::size_t drop = 0;
        while (drop + 1 < chunks_.size() && size_ - (drop + 1) * kChunkSamples >= keep) ++drop;
        if (drop == 0) return;
        chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(drop));
        size_ -= drop * kChunkSamples;
    }

    // Lets every chunk go.
    void clear() {
        std::vector<std::shared_ptr<std::vector<float>>>().swap(chunks_);
        size_ = 0;
    }

private:
    std::vector<std::shared_ptr<std::vector<float>>> chunks_;
    std::uint64_t size_ = 0;
};

}  // namespace veltrano
