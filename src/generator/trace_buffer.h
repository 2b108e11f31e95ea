// SPDX-License-Identifier: GPL-3.0-or-later
// A trace's samples as one shared, immutable buffer: copying a generator, saving, exporting
// or measuring takes a reference, never the samples, so whatever holds the sound lock while
// it does so is as quick for an hour-long trace as for a short one. The samples go away
// with the last holder.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace veltrano {

class TraceBuffer {
public:
    using value_type = float;
    using const_iterator = const float*;
    using iterator = const float*;

    TraceBuffer() = default;
    // Takes the samples over; the vector is never changed again.
    TraceBuffer(std::vector<float> samples)  // NOLINT: a trace is its samples
        : TraceBuffer(std::make_shared<const std::vector<float>>(std::move(samples))) {}
    TraceBuffer(std::initializer_list<float> samples) : TraceBuffer(std::vector<float>(samples)) {}
    explicit TraceBuffer(std::shared_ptr<const std::vector<float>> samples) : samples_(std::move(samples)) {
        if (samples_) {
            data_ = samples_->data();
            size_ = samples_->size();
        }
    }
    TraceBuffer(const TraceBuffer&) = default;
    TraceBuffer& operator=(const TraceBuffer&) = default;
    // A moved-from trace is empty, its cached pointer and length included.
    TraceBuffer(TraceBuffer&& other) noexcept
        : samples_(std::move(other.samples_)), data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)) {}
    TraceBuffer& operator=(TraceBuffer&& other) noexcept {
        samples_ = std::move(other.samples_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    float operator[](std::size_t i) const { return data_[i]; }
    const float* data() const { return data_; }
    const float* begin() const { return data_; }
    const float* end() const { return data_ + size_; }
    // The samples as a vector (an empty one when there is no trace).
    const std::vector<float>& samples() const {
        static const std::vector<float> none;
        return samples_ ? *samples_ : none;
    }
    // Whether both hold the very same buffer (not only equal samples).
    bool sameBuffer(const TraceBuffer& other) const { return samples_ == other.samples_; }

    friend bool operator==(const TraceBuffer& a, const TraceBuffer& b) { return a.samples() == b.samples(); }
    friend bool operator==(const TraceBuffer& a, const std::vector<float>& b) { return a.samples() == b; }
    friend bool operator!=(const TraceBuffer& a, const TraceBuffer& b) { return !(a == b); }

private:
    std::shared_ptr<const std::vector<float>> samples_;
    // Cached from samples_, which never changes: the per-sample read is one load.
    const float* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace veltrano
