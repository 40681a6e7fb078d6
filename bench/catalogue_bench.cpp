// Loads the built-in definition document 170 and builds its parameter
// catalogue repeatedly; prints the time per document load, the time per
// catalogue build and the peak memory of the process.
//   catalogue_bench [repetitions]   (default 200)
#include "base/Operator.h"
#include "model/Catalogue.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// Messages for the operator go to stderr; questions get "no".
class ConsoleOperator : public tessel::Operator {
public:
    // The operator never waits for a person: each message is printed, and each question gets a
    // negative answer.
    void Inform(const std::string& text, const std::string&, tessel::Icon) override {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    bool Ask(const std::string& text, const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return false;
    }
    int Choose(const std::string& text, const std::vector<std::string>&, int cancelIndex,
               const std::string&) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        // Answers with the caller's cancel index, so every choice ends as a cancellation.
        return cancelIndex;
    }
    std::optional<std::string> ChooseFile(bool, const std::string&, const std::string&,
                                          const std::string&) override {
        return std::nullopt;
    }
};

double microseconds(std::chrono::steady_clock::duration d) {
    // Converts a steady_clock duration to fractional microseconds.
    return std::chrono::duration<double, std::micro>(d).count();
}

} // namespace

int main(int argc, char** argv) {
    int repetitions = argc > 1 ? std::atoi(argv[1]) : 200;
    // atoi gives 0 for a non-numeric argument, and the floor of 1 keeps the per-run divisions
    // below from dividing by zero.
    if (repetitions < 1) repetitions = 1;
    using Clock = std::chrono::steady_clock;
    ConsoleOperator op;

    std::shared_ptr<tessel::CamDefDocument> doc;
    auto start = Clock::now();
    for (int i = 0; i < repetitions; ++i) {
        // Each pass replaces the previous document, so only the last one is left for the build
        // loop; a failed load exits with 1.
        doc = tessel::CamDefDocument::LoadResource(tessel::kCamDefStandard, op);
        if (!doc) return 1;
    }
    double perLoad = microseconds(Clock::now() - start) / repetitions;

    KivParamStorage storage(KivParamStorage::NextStorageId());
    tessel::CatalogueContext context;
    start = Clock::now();
    for (int i = 0; i < repetitions; ++i)
        if (tessel::LoadCatalogue(storage, *doc, context) != 0) return 1;
    double perBuild = microseconds(Clock::now() - start) / repetitions;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("catalogue_bench: document 170, %d repetitions, %zu parameters\n", repetitions,
                storage.ParamCount());
    std::printf("  document load:   %10.1f us\n", perLoad);
    std::printf("  catalogue build: %10.1f us\n", perBuild);
    // On Linux ru_maxrss is in kilobytes and covers the whole run, both loops included.
    std::printf("  peak memory:     %10ld kB\n", usage.ru_maxrss);
    return 0;
}
