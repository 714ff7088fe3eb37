"""The short repr of an ExactResult: its figures first, then its distribution of
final balances summarised, since it holds hundreds of pairs."""

from vantorix_analysis._exact import ExactResult


def exact_result_repr(result: ExactResult) -> str:
    kind = type(result)
    figures = [
        f"{name}={getattr(result, name)!r}"
        for name in kind.__match_args__
        if name != "final_balance_distribution"
    ]
    pairs = result.final_balance_distribution
    summary = (
        f"<{len(pairs)} (balance, probability) pairs, balances {pairs[0][0]!r} to {pairs[-1][0]!r}>"
        if pairs
        else "<no pairs>"
    )
    return (
        f"{kind.__module__}.{kind.__name__}({', '.join(figures)}, "
        f"final_balance_distribution={summary})"
    )
