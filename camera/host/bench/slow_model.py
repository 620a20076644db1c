#!/usr/bin/python3
"""Writes slow.xml and slow.onnx: the squares detector of make_models.py beside a chain of 3x3 convolutions whose
output is multiplied by zero, so the network finds the squares as fast.onnx does and only costs more time.

Usage: slow_model.py MAKE_MODELS_PY OUTPUT_FOLDER LAYERS
"""
import importlib.util
import sys

import numpy as np
import onnx
from onnx import helper


def main():
    spec = importlib.util.spec_from_file_location("make_models", sys.argv[1])
    models = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(models)
    folder, layers = sys.argv[2], int(sys.argv[3])
    data, dims, outputs = models.squares()
    model = onnx.load_from_string(data)
    graph = model.graph
    rng = np.random.RandomState(5)
    last, channels = "data", 3
    for i in range(layers):
        graph.initializer.append(models.const("slow_w%d" % i, rng.uniform(-0.1, 0.1, (32, channels, 3, 3))))
        graph.node.append(helper.make_node("Conv", [last, "slow_w%d" % i], ["slow_c%d" % i], kernel_shape=[3, 3],
                                           pads=[1, 1, 1, 1]))
        graph.node.append(helper.make_node("Relu", ["slow_c%d" % i], ["slow_r%d" % i]))
        last, channels = "slow_r%d" % i, 32
    graph.initializer.append(models.const("slow_none", np.zeros((2, channels, 1, 1))))
    graph.node.append(helper.make_node("GlobalAveragePool", [last], ["slow_pool"]))
    graph.node.append(helper.make_node("Conv", ["slow_pool", "slow_none"], ["slow_zero"], kernel_shape=[1, 1]))
    graph.node.append(helper.make_node("Add", ["found", "slow_zero"], ["slow_found"]))
    # The result joins the detection rows where "found" did; the nodes then need sorting again.
    for node in graph.node:
        if node.op_type == "Concat":
            node.input[2] = "slow_found"
    nodes = list(graph.node)
    ordered, ready = [], {"data"} | {init.name for init in graph.initializer}
    while nodes:
        node = next(n for n in nodes if all(i in ready for i in n.input))
        nodes.remove(node)
        ordered.append(node)
        ready.update(node.output)
    del graph.node[:]
    graph.node.extend(ordered)
    onnx.checker.check_model(model)
    models.write(folder, "slow", (model.SerializeToString(), dims, outputs),
                 {"typeArchitectureNet": "SSD_MobileNetv2", "PixelFormat": "NV12"})


if __name__ == "__main__":
    main()
