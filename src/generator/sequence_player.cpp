// SPDX-License-Identifier: GPL-3.0-or-later
#include "generator/sequence_player.h"

#include <algorithm>
#include <utility>
// Stand-in until the player lands: silence of the right length.
namespace veltrano {
SequencePlayer::SequencePlayer(std::shared_ptr<const Sequence> sequence, std::uint64_t rate, SequenceCrossfade crossfade)
    : sequence_(std::move(sequence)), rate_(rate), crossfade_(crossfade) {
    total_ = sequence_ ? sequenceFrame(sequence_->end, rate) : 0;
}
void SequencePlayer::seek(std::uint64_t frame) { position_ = std::min(frame, total_); }
void SequencePlayer::next(float& left, float& right) {
    left = right = 0.0f;
    if (position_ < total_) ++position_;
}
std::size_t SequencePlayer::lineAt(std::uint64_t) const { return 0; }
BigFraction SequencePlayer::frequencyAt(std::uint64_t) const { return {}; }
}  // namespace veltrano
