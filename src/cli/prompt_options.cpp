/*
 * Joins the system, chunk and final texts of a prompt set into one listing, in that order, with an
 * empty line between two texts.
 */
#include "cli/prompt_options.h"

namespace velloquin {

namespace {

// An empty file name marks a text as built-in.
std::string listed(const std::string& name, const std::string& file, const std::string& text) {
    return "==> " + name + " (" + (file.empty() ? std::string("built-in") : file) + ") <==\n" + text + "\n";
}

}  // namespace

std::string prompt_listing(const prompt_set& prompts) {
    return listed("system.txt", prompts.system_file, prompts.system) + "\n" +
           listed("chunk.txt", prompts.chunk_file, prompts.chunk.written()) + "\n" +
           listed("final.txt", prompts.final_file, prompts.final.written());
}

}  // namespace velloquin
