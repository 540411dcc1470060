#include "FunctionJob.h"

void FunctionJob::Drop()
{
    m_done = nullptr;
    requestStop();
}

void FunctionJob::ended(std::unique_ptr<Run> run)
{
    // Before done, which may show a box or delete the owner (and this job with it).
    deleteLater();
    if (const std::function<void(Run &)> done = std::exchange(m_done, nullptr))
        done(*run);
}
