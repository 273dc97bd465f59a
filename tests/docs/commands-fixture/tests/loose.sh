#!/bin/sh
tests/loose.sh --run
