// The row stage: decoded rows gathered whole and given in another form by
// the transform the step carries (palette indices expanded to their
// colours, samples put in another order or encoding). A short last row ends
// the data without being given.

#include <algorithm>
#include <cstring>

#include "stage.h"
#include "zorare.h"

namespace zorare {

int32_t RowsBegin(RowsState &s, const std::shared_ptr<const RowTransform> &transform) {
    if (!transform || transform->inBytes == 0 || transform->outBytes == 0 || !transform->apply) return ERR_BAD_PARAMETER;
    s.transform = transform;
    s.in.assign(transform->inBytes, 0);
    s.out.assign(transform->outBytes, 0);
    return 0;
}

int32_t RowsPull(RowsState &s, StageInput &in, uint8_t *dst, int32_t count) {
    int32_t produced = 0;
    while (produced < count) {
        if (s.outAt < s.outEnd) {
            size_t n = std::min(s.outEnd - s.outAt, size_t(count - produced));
            std::memcpy(dst + produced, s.out.data() + s.outAt, n);
            s.outAt += n;
            produced += int32_t(n);
            continue;
        }
        if (s.finished) break;
        while (s.have < s.in.size()) {
            int32_t want = int32_t(std::min<size_t>(s.in.size() - s.have, INT32_MAX));
            int32_t got = in.Take(s.in.data() + s.have, want);
            s.have += size_t(got);
            if (got < want) break;
        }
        if (s.have < s.in.size()) {
            if (in.Failed()) return produced > 0 ? produced : in.Status(); // the row waits for its other bytes
            s.finished = true;
            break;
        }
        s.transform->apply(s.in, s.out);
        s.have = 0;
        s.outAt = 0;
        s.outEnd = s.out.size();
    }
    return produced;
}

} // namespace zorare
