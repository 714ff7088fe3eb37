"""What the test folders share: paths, fresh interpreters, fakes of the host, the model."""
