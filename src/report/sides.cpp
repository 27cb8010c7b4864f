/*
 * Sorts benchmark records and their runs into sides, then turns each side into a part of the
 * summary. Records and runs both get their side from place() and side_index(), which share the
 * split's index and its list of sides; a run first tries the side remembered for its benchmark. A
 * benchmark's record has to come before its runs, since its label and solver file decide where
 * they go. Once reading is done, summarise_sides() reads the pools and summary_part_paragraphs()
 * flattens the parts into paragraphs.
 */
#include "report/sides.h"

#include <utility>

namespace sorvik {

namespace {

constexpr std::size_t kShortHashDigits = 12;

struct Placed {
  SideKey key;
  std::string name;
};

// Where a run or a record of the benchmark `id` goes, with what it is known by.
Placed place(const SideSplit& split, const std::string& id,
             const std::optional<std::string>& run_hash, std::uint64_t time_limit) {
  // The empty key is the same for all input, so one side takes everything, whatever its solver or
  // time limit.
  if (split.pooled) {
    return Placed{};
  }
  const auto found = split.benchmarks.find(id);
  // The label wins over the solver file: two benchmarks labelled alike with equal time limits
  // share a side even if their files differ. The flag in the key keeps a label from matching a
  // hash of the same text.
  if (found != split.benchmarks.end() && found->second.label) {
    const std::string& label = *found->second.label;
    return Placed{SideKey{true, label, time_limit}, label};
  }
  if (found != split.benchmarks.end() && found->second.solver) {
    const SolverFile& solver = *found->second.solver;
    return Placed{SideKey{false, solver.sha256.value_or(solver.path), time_limit},
                  solver_text(solver)};
  }
  // Runs without a hash share the empty text as their solver, so those with equal time limits meet
  // on one side.
  return Placed{SideKey{false, run_hash.value_or(""), time_limit},
                run_hash ? "solver " + short_hash(*run_hash) : "unknown solver"};
}

std::size_t side_index(SideSplit& split, Placed placed) {
  // The size before the push is the position the new side will take. The key is passed as an
  // lvalue and so copied into the map, which leaves the original free to be moved below. For a key
  // already present nothing is added, and the side keeps its first name.
  const auto [at, added] = split.index.emplace(placed.key, split.sides.size());
  if (added) {
    split.sides.push_back(Side{std::move(placed.key), std::move(placed.name), RunPool{}});
  }
  return at->second;
}

// The side a run of `benchmark` with `time_limit` went to before, if one did.
std::optional<std::size_t> known_side(const SideSplit& split, const std::string& benchmark,
                                      std::uint64_t time_limit) {
  std::optional<std::size_t> side;
  if (split.last_side && split.last_side->first == benchmark) {
    side = split.last_side->second;
  } else if (const auto found = split.side_of_benchmark.find(benchmark);
             found != split.side_of_benchmark.end()) {
    side = found->second;
  }
  // A benchmark's runs share its time limit and solver; only a hand-made journal mixes them.
  if (side && !split.pooled && split.sides[*side].key.time_limit != time_limit) {
    // The caller then places the run afresh: after runs at 3 s, one at 10 s goes to a side of its
    // own. The pooled side is exempt because its key holds the time limit 0, which would differ
    // from that of real runs.
    side.reset();
  }
  return side;
}

}  // namespace

void note_facts(BenchmarkFactsById& facts, const BenchmarkRecord& record) {
  facts.insert_or_assign(record.id, BenchmarkFacts{record.label, record.solver});
}

std::optional<std::string> benchmark_label(const BenchmarkFactsById& facts, const std::string& id) {
  const auto found = facts.find(id);
  return found == facts.end() ? std::nullopt : found->second.label;
}

std::string benchmark_name(const BenchmarkFactsById& facts, const std::string& id) {
  return benchmark_label(facts, id).value_or(id);
}

std::string short_hash(const std::string& sha256) {
  return sha256.substr(0, kShortHashDigits);
}

std::string solver_text(const std::optional<SolverFile>& solver) {
  if (!solver) {
    return "-";
  }
  return solver->path + " (" + (solver->sha256 ? short_hash(*solver->sha256) : "not hashed") + ")";
}

void split_benchmark(SideSplit& split, const BenchmarkRecord& record) {
  note_facts(split.benchmarks, record);
  // The new record may bring another label or solver, so both remembered places are dropped and
  // the next run is placed by the new facts.
  split.side_of_benchmark.erase(record.id);
  split.last_side.reset();
  // Without its time limit the record has no side yet; its runs say theirs.
  if (record.time_limit || split.pooled) {
    const std::optional<std::string> hash = record.solver ? record.solver->sha256 : std::nullopt;
    // The fallback of 0 is reached only in the pooled view, where place() ignores the time limit.
    const std::size_t side =
        side_index(split, place(split, record.id, hash, record.time_limit.value_or(0)));
    note_benchmark(split.sides[side].pool.selection, record);
  }
}

void split_run(SideSplit& split, const RunRecord& run) {
  std::optional<std::size_t> side = known_side(split, run.benchmark, run.time_limit);
  if (!side) {
    side = side_index(split, place(split, run.benchmark, run.solver_sha256, run.time_limit));
    // Positions are remembered rather than pointers, since adding a side may move the others in
    // memory.
    split.side_of_benchmark.insert_or_assign(run.benchmark, *side);
  }
  // The id is copied only when the benchmark changes. The position below is set each time, because
  // known_side() may have turned down the remembered one.
  if (!split.last_side || split.last_side->first != run.benchmark) {
    split.last_side.emplace(run.benchmark, *side);
  }
  split.last_side->second = *side;
  pool_run(split.sides[*side].pool, run);
}

std::string side_heading(const Side& side) {
  return side.name + ", " + std::to_string(side.key.time_limit) + " s per run";
}

// The summary is made from the member, not from the parameter of the same name, which has been
// moved from by then. This needs `instances` declared before `summary` in the class, as members
// are initialised in that order.
SummaryPart::SummaryPart(std::string heading, InstanceTable instances, std::uint64_t benchmarks)
    : heading(std::move(heading)),
      instances(std::move(instances)),
      summary(summarise(this->instances)),
      benchmarks(benchmarks) {}

std::vector<SummaryPart> summarise_sides(const SideSplit& split) {
  std::vector<SummaryPart> parts;
  parts.reserve(split.sides.size());
  for (const Side& side : split.sides) {
    parts.emplace_back(split.pooled ? "" : side_heading(side), pooled_instances(side.pool),
                       side.pool.selection.present.size());
  }
  return parts;
}

std::vector<Paragraph> summary_part_paragraphs(const std::vector<SummaryPart>& parts) {
  std::vector<Paragraph> paragraphs;
  for (const SummaryPart& part : parts) {
    if (!part.heading.empty()) {
      paragraphs.push_back(Paragraph{{part.heading}, std::nullopt});
    }
    for (Paragraph& paragraph : summary_paragraphs(part.summary, part.benchmarks)) {
      paragraphs.push_back(std::move(paragraph));
    }
  }
  return paragraphs;
}

}  // namespace sorvik
