"""What the test folders share: paths, fresh interpreters, fakes of the host, the
names of traceback entries, the model."""
