#pragma once
// The names the engine gives what it writes before it is put in place: a
// copy under way, a probe of the destination. An interrupted run can leave
// one behind; the next prune removes it as the engine's own, not as an
// entry of the user's backup.

#include <string>
#include <string_view>

namespace mirt {

// ".mirt-PID-N.tmp" for a copy, ".mirt-PID-probeN.tmp" for a probe;
// ".mirt-PID-probeN\u00e9.tmp" for the probe of how a medium folds letters
// beyond ASCII.
std::string temporary_name(unsigned long pid, unsigned long n);
std::string probe_name(unsigned long pid, unsigned long n, bool with_accent = false);

// True for a name of exactly one of those forms.
bool is_temporary_name(std::string_view name);

}  // namespace mirt
