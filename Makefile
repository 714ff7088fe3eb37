# Shortcuts; each target sets up what it needs.
.PHONY: demo test sanitize bench
demo:
	bash tools/main.sh
test:
	bash tools/test.sh
sanitize:
	bash tools/sanitize.sh
bench:
	bash tools/bench.sh
