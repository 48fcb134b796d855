// The sleeps of threads that wait for one another (the parallel sweep's
// writer and workers), apart from platform.h so that only their users
// include <atomic>.
#pragma once

#include <atomic>
#include <cstdint>

// A thread that waits for what other threads change sleeps on a word: it
// reads the word, tests what it waits for, and sleeps only while the word
// still holds what it read; whoever changes what it waits for adds one to
// the word, then wakes it. No wake is lost between the test and the sleep,
// under any load (the system's own wait on an address: a futex on Linux,
// WaitOnAddress on Windows). sleep_on_word may also return with the word
// unchanged; the sleeper tests again.
void sleep_on_word(std::atomic<std::uint32_t>& word, std::uint32_t seen);
// Wakes one thread, or all threads, sleeping on the word, if any.
void wake_one_on_word(std::atomic<std::uint32_t>& word);
void wake_all_on_word(std::atomic<std::uint32_t>& word);
