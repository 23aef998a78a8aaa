# The count of exact solves of --exact --replications: solveTextbookModel
# wrapped by the linker for this one test.
target_link_options(batch_replications_exact_once_test PRIVATE
                    -Wl,--wrap=_Z18solveTextbookModelRK13TextbookModelR13ExactSolution11ExactMethod)
