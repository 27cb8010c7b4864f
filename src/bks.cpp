#include "bks.h"

namespace sorvik {

// Stand-in until the BKS reader lands: no best known solutions.
Result<BksMap> load_bks(const std::string&) { return BksMap{}; }

}  // namespace sorvik
