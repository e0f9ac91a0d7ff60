#pragma once
// What --show-prompts prints.

#include <string>

#include "summarize/prompt_set.h"

namespace velloquin {

// The three texts as --show-prompts prints them, each under a line naming it
// and where it came from:
//   ==> system.txt (built-in) <==
//   You are a helpful assistant that summarizes text.
//
//   ==> chunk.txt (/home/u/prompts/chunk.txt) <==
//   ...
// The chunk and final texts are written as a prompt file holds them, {text}
// in its place, so that they can be copied into a prompts folder.
std::string prompt_listing(const prompt_set& prompts);

}  // namespace velloquin
